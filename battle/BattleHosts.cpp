// The neutral defaults behind a BattleHosts record's empty entries. They hold no state, so
// both threads may call them.
#include "battle/BattleHosts.h"

#include "battle/AiPlayer.h"
#include "battle/LevelParts.h"

namespace {

// One object per host type, built on first use and shared by every record that leaves the entry
// empty. C++ makes that first construction thread-safe, and the reference stays valid until the
// program ends.
template <typename Host> Host& DefaultHost()
{
    static Host host;
    return host;
}

AiPlayerMaker* gInstalledAiMaker = nullptr;

} // namespace

// The maker is not owned: it must stay alive while installed, and null takes it out again. The
// pointer has no lock, so set it while no other thread calls AiMaker.
void InstallAiPlayerMaker(AiPlayerMaker* maker)
{
    gInstalledAiMaker = maker;
}

std::unique_ptr<AiPlayer> AiPlayerMaker::MakeAiPlayer(Team& team)
{
    (void)team;
    // The default makes no computer player, so callers must be ready for null.
    return nullptr;
}

// This accessor and those below choose on each call, so a changed entry takes effect at once and
// callers need no null check.
GameHost& BattleHosts::Game() const
{
    return game ? *game : DefaultHost<GameHost>();
}
ProfileHost& BattleHosts::Profile() const
{
    return profile ? *profile : DefaultHost<ProfileHost>();
}
CameraHost& BattleHosts::Camera() const
{
    return camera ? *camera : DefaultHost<CameraHost>();
}
TurnAnnouncerHost& BattleHosts::Announcer() const
{
    return announcer ? *announcer : DefaultHost<TurnAnnouncerHost>();
}
ButtonBarHost& BattleHosts::ButtonBar() const
{
    return buttonBar ? *buttonBar : DefaultHost<ButtonBarHost>();
}
StatusBarHost& BattleHosts::StatusBar() const
{
    return statusBar ? *statusBar : DefaultHost<StatusBarHost>();
}
AiPlayerMaker& BattleHosts::AiMaker() const
{
    // The record's own maker comes first, then the installed one, then the default that makes no
    // player.
    if (aiMaker)
        return *aiMaker;
    return gInstalledAiMaker ? *gInstalledAiMaker : DefaultHost<AiPlayerMaker>();
}
StructureSceneHost& BattleHosts::Scene() const
{
    return scene ? *scene : DefaultHost<StructureSceneHost>();
}
CampaignHost& BattleHosts::Campaign() const
{
    return campaign ? *campaign : DefaultHost<CampaignHost>();
}
BannerHost& BattleHosts::Banner() const
{
    return banner ? *banner : DefaultHost<BannerHost>();
}
MusicHost& BattleHosts::Music() const
{
    return music ? *music : DefaultHost<MusicHost>();
}
LevelSceneHost& BattleHosts::LevelScene() const
{
    return levelScene ? *levelScene : DefaultHost<LevelSceneHost>();
}
LevelPartsMaker& BattleHosts::LevelParts() const
{
    return levelParts ? *levelParts : DefaultHost<LevelPartsMaker>();
}

// Unlike the default AI maker, the default level parts are real objects, so a level without its
// own maker still receives non-null parts.
std::unique_ptr<HelpIcons> LevelPartsMaker::MakeHelpIcons(Level& level)
{
    (void)level;
    return std::make_unique<HelpIcons>();
}
std::unique_ptr<FloatingText> LevelPartsMaker::MakeFloatingText()
{
    return std::make_unique<FloatingText>();
}
std::unique_ptr<SceneryFader> LevelPartsMaker::MakeSceneryFader()
{
    return std::make_unique<SceneryFader>();
}
std::unique_ptr<Weather> LevelPartsMaker::MakeWeather(int kind)
{
    return std::make_unique<Weather>(kind);
}
