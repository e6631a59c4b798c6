/*
 * Plays a campaign mission's comic in a full-screen window and then moves the game on to loading
 * the mission. Activation asks the current maker for a player and starts it on the mission's
 * folder; drawing ticks it until it returns 0. Finishing and the close button both end in Close.
 * Pictures loaded meanwhile go into a resource group of their own, purged as a whole on closing.
 */
#include "screens/ComicScreen.h"

#include "core/Engine.h"
#include "game/Campaign.h"
#include "game/Comic.h"
#include "game/Game.h"
#include "screens/ScreenPainters.h"

namespace {

constexpr int kComicResourceGroup = 2;

// The presentation's comic, played on the game's main target by its frame clock.
class GameComicPlayer : public ComicPlayer
{
public:
    // The timer is taken once, at construction, and is null without a game or an engine.
    GameComicPlayer()
        : comic_(Game::Instance(), Game::Instance() && Game::Instance()->GetEngine()
                                       ? Game::Instance()->GetEngine()->Timer()
                                       : nullptr)
    {
    }
    void Start(std::string_view missionFolder) override { comic_.Start(missionFolder); }
    // Without a render target this reports 0, the same as a finished comic, so the screen closes
    // instead of waiting.
    int Tick() override
    {
        Game* game = Game::Instance();
        RenderTarget* target = game ? game->GetRenderer() : nullptr;
        return target ? comic_.Tick(*target) : 0;
    }
    bool HasEvents() const override { return comic_.HasEvents(); }

private:
    Comic comic_;
};

std::unique_ptr<ComicPlayer> MakeGameComic()
{
    return std::make_unique<GameComicPlayer>();
}

ComicMaker g_comicMaker = MakeGameComic;

} // namespace

// Keep the returned maker to put it back later. A comic already playing is not affected.
ComicMaker SetComicMaker(ComicMaker maker)
{
    const ComicMaker previous = g_comicMaker;
    g_comicMaker = maker;
    return previous;
}

ComicScreen::ComicScreen()
{
    const ScreenMetrics& m = GetScreenMetrics();
    CreateScreenWindow(*this, IntRect{0, 0, m.width, m.height});
    if (GuiWindow* w = GetWindow()) {
        const IntRect corner = GetCornerButtonRect();
        w->AddButton(kCloseButton, corner, "", 0, nullptr, "");
    }
}

void ComicScreen::Relayout(int width, int height)
{
    GuiWindow* w = GetWindow();
    if (!w)
        return;
    w->SetRect(IntRect{0, 0, width, height});
    if (GuiControl* close = w->FindControl(kCloseButton)) {
        const IntRect corner = GetCornerButtonRect();
        close->x = corner.x;
        close->y = corner.y;
        close->width = corner.width;
        close->height = corner.height;
    }
}

int ComicScreen::OnActivate(bool open)
{
    const bool engine = GetEngine() != nullptr;
    if (open) {
        // A second activation must not restart the comic, nor store group 2 itself as the previous
        // group.
        if (comic_)
            return 0;
        // The group is switched before the comic is made and started, so that its pictures are
        // stamped with it.
        if (engine)
            previousGroup_ = SetResourceGroup(kComicResourceGroup);
        comic_ = g_comicMaker ? g_comicMaker() : nullptr;
        Game* game = Game::Instance();
        if (comic_)
            comic_->Start(game && game->GetCampaign() ? game->GetCampaign()->GetMissionPath()
                                                      : std::string());
        return 0;
    }
    // The comic goes before its group is purged, so it cannot hold pictures that are already gone.
    comic_.reset();
    if (engine) {
        PurgeResourceGroup(kComicResourceGroup);
        // Back to the group that was current before: the purged group must not stay current,
        // or whatever loads next would be stamped for the next purge.
        if (previousGroup_ >= 0)
            SetResourceGroup(previousGroup_);
    }
    previousGroup_ = -1;
    return 0;
}

// Ticks in the pass before the controls, once a frame; a missing comic closes the window at once.
int ComicScreen::Draw(bool afterControls)
{
    if (afterControls)
        return 1;
    if (!comic_ || comic_->Tick() == 0)
        Close();
    return 1;
}

int ComicScreen::OnButton(bool pressed, int controlId)
{
    if (pressed)
        return 0;
    if (controlId == kCloseButton) {
        PlayScreenSound(kUiSoundClick);
        Close();
    }
    return 1;
}

int ComicScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    GuiWindow* w = GetWindow();
    if (GuiControl* c = w ? w->FindControl(controlId) : nullptr)
        DrawCornerButton(*c, IntRect{x, y, width, height});
    return 1;
}

void ComicScreen::Close()
{
    // The guard keeps a second call from setting the game state again.
    if (!IsActive())
        return;
    SetActive(false, false);
    if (Game* game = Game::Instance())
        game->SetGameState(STATE_LOAD_CAMPAIGN_MISSION);
}
