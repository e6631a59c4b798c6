// The comic-strip dialogue before a campaign mission: two characters slide in from the screen's
// edges over the menu picture, take turns speaking in a speech bubble at the bottom of the
// screen and slide out again, as the mission folder's timed "comic" script says. The comic
// screen owns one Comic while it plays and ticks it once per drawn frame.
//
// The script, "<mission folder>/comic" (.TXT or .CSV), one event a line, tokens split at
// spaces, commas and tabs: a time in seconds (read in the C locale; one that does not parse,
// or is not finite, counts 0), a keyword (any case) and, for four keywords, an argument:
//   LEFTON <picture>  RIGHTON <picture>  LEFTOFF  RIGHTOFF
//   LSPEAK <text key> RSPEAK <text key>  FINISHED
// Other keywords skip their line; a line of separators alone ends the script. A missing file,
// a time without a keyword, an argument keyword without its argument, or 32 events and more
// reject the script: the default comic plays instead. Each event fires once, in file order,
// when the comic's clock passes its time.
#pragma once

#include "core/EngineString.h"
#include "ui/Text.h"

#include <memory>
#include <string>
#include <string_view>

class Comic;
class FrameTimer;
class Game;
class RenderTarget;
class ScriptReader;

class ComicEvent
{
public:
    explicit ComicEvent(Comic& comic) : comic_(comic) {}
    virtual ~ComicEvent() = default;
    // late: the comic clock less the event's time (no event reads it).
    virtual void Execute(float late) = 0;

protected:
    Comic& comic_;
};

enum ComicSide : int
{
    COMIC_LEFT = 0,
    COMIC_RIGHT = 1,
};

class ComicSlideOnEvent : public ComicEvent
{
public:
    ComicSlideOnEvent(Comic& comic, int side, std::string picture)
        : ComicEvent(comic), side_(side), picture_(std::move(picture))
    {
    }
    void Execute(float late) override;
    int GetSide() const { return side_; }
    const std::string& GetPicture() const { return picture_; }

private:
    int side_;
    std::string picture_;
};

class ComicSlideOffEvent : public ComicEvent
{
public:
    ComicSlideOffEvent(Comic& comic, int side) : ComicEvent(comic), side_(side) {}
    void Execute(float late) override;
    int GetSide() const { return side_; }

private:
    int side_;
};

class ComicSpeakEvent : public ComicEvent
{
public:
    ComicSpeakEvent(Comic& comic, int side, const EngineString& text) : ComicEvent(comic), side_(side)
    {
        text_.Assign(text);
    }
    void Execute(float late) override;
    int GetSide() const { return side_; }
    const EngineString& GetText() const { return text_; }

private:
    int side_;
    EngineString text_;
};

class ComicFinishEvent : public ComicEvent
{
public:
    using ComicEvent::ComicEvent;
    void Execute(float late) override;
};

struct ComicSlot
{
    float x = 0.0f, y = 0.0f;
    float targetX = 0.0f, targetY = 0.0f;
    int picture = 0; // 0: none; the slot is then neither moved nor drawn
    float scale = 0.0f;
    float scaleTarget = 0.0f;
    int facing = 0; // set once the character has moved rightwards: drawn mirrored from then on
};

// The layout Comic::Start sets from the screen's size.
struct ComicLayout
{
    int pictureSize = 512;
    float characterY = 0.0f;
    float leftStandX = 0.0f;
    float rightStandX = 0.0f;
    float slideSpeed = 3000.0f; // pixels per second
    float leftOffX = 0.0f;
    float rightOffX = 0.0f;
};

class Comic
{
public:
    static constexpr int kMaxEvents = 32;

    // game: the menu picture, announcer and sounds (null: none). timer: the frame clock (null:
    // the game engine's).
    explicit Comic(Game* game = nullptr, FrameTimer* timer = nullptr);
    virtual ~Comic();
    Comic(const Comic&) = delete;
    Comic& operator=(const Comic&) = delete;

    // Reads "<folder>/comic" (the default comic when it is missing or rejected) and lays out.
    void Start(std::string_view folder);
    // Per drawn frame: the first restarts the timer; then the events, slides and drawing. 0
    // once finished (or without events), else 1.
    int Tick(RenderTarget& target);
    void Update();
    void Draw(RenderTarget& target);
    bool HasEvents() const { return eventCount_ != 0; }
    void UseDefaultScript();

    // What the events call.
    void ShowBubble(int side, const EngineString& text);
    void Finish() { finished_ = true; }
    void SetSlotPosition(int slot, float x, float y);
    void SetSlotTarget(int slot, float x, float y);
    void SetSlotPicture(int slot, int picture);
    void PlaySound(int id);
    // The picture "Comic/<name>" (0 when missing).
    virtual int LoadPicture(std::string_view name);
    const ComicLayout& GetLayout() const { return layout_; }

    // The script's events, in file order (LoadComicScript fills them).
    void ClearEvents();
    bool AddEvent(float time, std::unique_ptr<ComicEvent> event);
    int GetEventCount() const { return eventCount_; }
    float GetEventTime(int i) const { return times_[i]; }
    ComicEvent* GetEvent(int i) const { return events_[i].get(); }

    const std::string& GetFolder() const { return folder_; }
    const ComicSlot& GetSlot(int i) const { return slots_[i]; }
    const TextLines& GetBubbleLines() const { return bubble_; }
    bool IsFinished() const { return finished_; }
    bool LeftSpeaks() const { return leftSpeaks_; }
    float GetClock() const { return clock_; }
    bool IsStartPending() const { return startPending_; }

private:
    FrameTimer* Timer() const;

    Game* game_ = nullptr;
    FrameTimer* timer_ = nullptr;
    std::string folder_;
    int eventCount_ = 0;
    bool startPending_ = false;
    float clock_ = 0.0f;
    float times_[kMaxEvents] = {};
    bool fired_[kMaxEvents] = {};
    std::unique_ptr<ComicEvent> events_[kMaxEvents];
    ComicSlot slots_[2];
    TextLines bubble_;
    bool finished_ = false;
    float bubbleStart_ = 0.0f;
    bool leftSpeaks_ = false;
    ComicLayout layout_;
};

// Reads the comic script "<path>" into the comic: 1 on success, 0 on failure (no events left).
int LoadComicScript(Comic& comic, std::string_view path);
int LoadComicScriptFrom(Comic& comic, ScriptReader& reader);
