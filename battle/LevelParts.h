// The presentation parts a level owns, as the battle sees them: help icons, floating texts,
// the scenery fader and the weather. The game flow's makers (LevelPartsMaker) return its own
// kinds; these bases do nothing, so a level without a game shows none of them.
#pragma once

#include <string_view>

#include "battle/HexCoord.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"

class RenderTarget;
class SceneNode;

class HelpIcons
{
public:
    virtual ~HelpIcons() = default;
    virtual void Add(HexCoord hex, const EngineString& text, float seconds)
    {
        (void)hex;
        (void)text;
        (void)seconds;
    }
    virtual void Update() {}
    // 1 when an icon stands on exactly that hex (a press there goes through to the icon).
    virtual int HasIconAt(HexCoord hex) const
    {
        (void)hex;
        return 0;
    }
    // Triggers the first icon whose model is the picked node; 0 for none or no match.
    virtual int TriggerByModel(const SceneNode* picked)
    {
        (void)picked;
        return 0;
    }
    // Triggers the first icon on that hex; 0 when none.
    virtual int TriggerAt(HexCoord hex)
    {
        (void)hex;
        return 0;
    }
    // What a saved battle keeps of slot 0-15: true when an icon stands there, with its hex, its
    // text and its banner time; false for a free slot.
    virtual bool ReadSlot(int slot, HexCoord& hex, EngineString& text, float& seconds) const
    {
        (void)slot;
        (void)hex;
        (void)text;
        (void)seconds;
        return false;
    }
};

class FloatingText
{
public:
    virtual ~FloatingText() = default;
    // A text with the engine's mark-up rising from a world point for two seconds.
    virtual void Add(std::string_view text, const Vec3& position)
    {
        (void)text;
        (void)position;
    }
    // Ages, lifts and draws the texts, once per rendered battle frame.
    virtual void Draw(RenderTarget& target, float deltaSeconds)
    {
        (void)target;
        (void)deltaSeconds;
    }
};

class SceneryFader
{
public:
    virtual ~SceneryFader() = default;
    // Gathers the scenery models of the map scene (null: none).
    virtual void Collect(SceneNode* map) { (void)map; }
    // A battle zoom starts: fade what stands between the camera and the sphere around the fight.
    virtual void SetTarget(const Vec3& point, float radius)
    {
        (void)point;
        (void)radius;
    }
    // Each frame of the battle zoom.
    virtual void Update() {}
    // The zoom ends: every model gets its own material back.
    virtual void Reset() {}
};

class Weather
{
public:
    explicit Weather(int kind) : kind_(kind) {}
    virtual ~Weather() = default;
    // The map theme it was made for: 0 and 1 rain, 3 snow, any other none.
    int GetKind() const { return kind_; }
    bool IsRain() const { return kind_ == 0 || kind_ == 1; }
    bool IsSnow() const { return kind_ == 3; }
    virtual void Update() {}

private:
    int kind_ = 0;
};
