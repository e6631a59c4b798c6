/*
 * Draws short texts that climb from a world point until their age runs out. Add fills the slot
 * ChooseSlot picks; Draw ages each used slot by the frame's time, moves its point with LiftedPoint
 * and projects it to the screen. An age of exactly 0 marks a slot as free throughout.
 */
#include "game/FloatingTexts.h"

#include "game/Game.h"
#include "game/PresentationAssets.h"
#include "scene/Camera.h"
#include "ui/Text.h"

#include <cmath>

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Not 0, or the slot just filled would count as free.
constexpr float kFreshAge = 0.0001f;

} // namespace

int GameFloatingText::ChooseSlot() const
{
    int chosen = 0;
    float oldest = 0.0f;
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i].age == 0.0f)
            return i;
        if (slots_[i].age > oldest) {
            oldest = slots_[i].age;
            chosen = i;
        }
    }
    return chosen;
}

void GameFloatingText::Add(std::string_view text, const Vec3& position)
{
    Slot& slot = slots_[ChooseSlot()];
    slot.age = kFreshAge;
    slot.position[0] = position.x;
    slot.position[1] = position.y;
    slot.position[2] = position.z;
    slot.position[3] = position.w;
    slot.text.AssignBytes(text);
}

Vec3 GameFloatingText::LiftedPoint(const float (&position)[4], float age)
{
    // The angle runs from 10 to 90 degrees, so the climb starts slowly and speeds up: age 0 lifts
    // by 0.03, age 1 (50 degrees) by 0.71 and age 2 by 2.
    const float t = age / kLifetime;
    const float lift = (1.0f - std::cos((t * 80.0f + 10.0f) * kDegrees)) * 2.0f;
    return Vec3(position[0], position[1] + lift, position[2], position[3]);
}

void GameFloatingText::Draw(RenderTarget& target, float deltaSeconds)
{
    Font* font = GetPresentationAssets().smallFont;
    Camera* camera = camera_ ? camera_ : (game_ ? game_->GetCamera() : nullptr);
    for (Slot& slot : slots_) {
        if (slot.age == 0.0f)
            continue;
        if (slot.age > kLifetime) {
            slot.age = 0.0f;
            continue;
        }
        slot.age += deltaSeconds;
        const Vec3 p = LiftedPoint(slot.position, slot.age);
        int x = 0, y = 0;
        if (camera && font && camera->WorldToScreen(p, x, y))
            DrawTextAligned(&target, *font, x, slot.text, 6, y);
    }
}
