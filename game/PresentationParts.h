// The game's makers of a level's presentation parts: help icons, floating texts, the scenery
// fader and the weather, each working through the game object.
#pragma once

#include "battle/BattleHosts.h"

class Game;

class GameLevelParts : public LevelPartsMaker
{
public:
    explicit GameLevelParts(Game& game) : game_(game) {}
    std::unique_ptr<HelpIcons> MakeHelpIcons(Level& level) override;
    std::unique_ptr<FloatingText> MakeFloatingText() override;
    std::unique_ptr<SceneryFader> MakeSceneryFader() override;
    std::unique_ptr<Weather> MakeWeather(int kind) override;

private:
    Game& game_;
};
