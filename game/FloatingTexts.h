// The short texts that rise above units and structures for two seconds (damage taken,
// "SUPPLY", income and the like): eight slots, the oldest replaced when all are in use. They
// age only while battle frames are drawn.
#pragma once

#include "battle/LevelParts.h"
#include "core/EngineString.h"

class Camera;
class Game;

class GameFloatingText : public FloatingText
{
public:
    static constexpr int kSlots = 8;
    static constexpr float kLifetime = 2.0f;

    struct Slot
    {
        float position[4] = {};
        float age = 0.0f; // 0: free
        EngineString text;
    };

    // The texts are projected through the game's camera (none: they age unseen).
    explicit GameFloatingText(Game* game = nullptr) : game_(game) {}
    // A camera of the caller's in place of the game's.
    void SetCamera(Camera* camera) { camera_ = camera; }

    void Add(std::string_view text, const Vec3& position) override;
    void Draw(RenderTarget& target, float deltaSeconds) override;

    // The slot Add fills next: the first free one, else the oldest (the lower on a tie).
    int ChooseSlot() const;
    const Slot& GetSlot(int i) const { return slots_[i]; }
    void SetAge(int i, float age) { slots_[i].age = age; }
    // The world point a text of that age is drawn at.
    static Vec3 LiftedPoint(const float (&position)[4], float age);

private:
    Game* game_ = nullptr;
    Camera* camera_ = nullptr;
    Slot slots_[kSlots];
};
