// The presentation parts a level owns, as the battle sees them: help icons, floating texts,
// the scenery fader and the weather. The game flow's makers (LevelPartsMaker) return its own
// kinds; these bases do nothing, so a level without a game shows none of them.
#pragma once

#include <string_view>

#include "battle/HexCoord.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"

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
};

class SceneryFader
{
public:
    virtual ~SceneryFader() = default;
    // Gathers the scenery models of the map scene (null: none).
    virtual void Collect(SceneNode* map) { (void)map; }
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
