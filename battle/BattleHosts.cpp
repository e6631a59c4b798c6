// The neutral defaults behind a BattleHosts record's empty entries. They hold no state, so
// both threads may call them.
#include "battle/BattleHosts.h"

#include "battle/AiPlayer.h"

namespace {

template <typename Host> Host& DefaultHost()
{
    static Host host;
    return host;
}

} // namespace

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
    return aiMaker ? *aiMaker : DefaultHost<AiPlayerMaker>();
}
StructureSceneHost& BattleHosts::Scene() const
{
    return scene ? *scene : DefaultHost<StructureSceneHost>();
}
