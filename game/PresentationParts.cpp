/*
 * Makes each part on the heap around the one stored game reference and gives the caller sole
 * ownership; the game must outlive this maker.
 */
#include "game/PresentationParts.h"

#include "game/FloatingTexts.h"
#include "game/Game.h"
#include "game/HelpIcons.h"
#include "game/SceneryFader.h"
#include "game/Weather.h"

std::unique_ptr<HelpIcons> GameLevelParts::MakeHelpIcons(Level& level)
{
    return std::make_unique<GameHelpIcons>(game_, level);
}

std::unique_ptr<FloatingText> GameLevelParts::MakeFloatingText()
{
    return std::make_unique<GameFloatingText>(&game_);
}

std::unique_ptr<SceneryFader> GameLevelParts::MakeSceneryFader()
{
    return std::make_unique<GameSceneryFader>(&game_);
}

// The kind is passed on as it comes, with no range check here.
std::unique_ptr<Weather> GameLevelParts::MakeWeather(int kind)
{
    return std::make_unique<GameWeather>(kind, &game_);
}
