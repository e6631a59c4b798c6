// The window a campaign mission's comic dialogue plays in, over the whole screen, with a close
// button in the corner. The comic itself (its script, characters and bubbles) comes from the
// presentation through a maker; the window starts it, ticks it once a drawn frame and, when it
// finishes or is closed, loads the campaign mission.
#pragma once

#include "screens/ScreenWindow.h"

#include <memory>
#include <string_view>

// What the comic screen plays.
class ComicPlayer
{
public:
    virtual ~ComicPlayer() = default;
    // The comic of a mission folder (its own default script when the file is missing).
    virtual void Start(std::string_view missionFolder) = 0;
    // Once a drawn frame: updates and draws; 0 once finished.
    virtual int Tick() = 0;
    virtual bool HasEvents() const = 0;
};

// Makes the comics the screen plays: the game's own comic unless a test installs another; null:
// no comic, the screen closes at once.
using ComicMaker = std::unique_ptr<ComicPlayer> (*)();
// Returns the maker it replaces.
ComicMaker SetComicMaker(ComicMaker maker);

class ComicScreen : public ScreenWindow
{
public:
    static constexpr int kCloseButton = 33;

    ComicScreen();

    ComicPlayer* GetComic() const { return comic_.get(); }
    // Closes the window and loads the campaign mission.
    void Close();
    // The window over the screen, the close button in its corner.
    void Relayout(int width, int height);

    int OnActivate(bool open) override;
    int Draw(bool afterControls) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;

private:
    std::unique_ptr<ComicPlayer> comic_;
    // The resource group current before the comic's pictures went into group 2.
    int previousGroup_ = -1;
};
