/*
 * Plays a short scripted scene of two characters who slide in, speak in a bubble and leave. Start
 * loads timed events from a script, or a built-in scene if that fails, and lays out the screen.
 * Tick then runs once per frame: Update advances the clock, fires the events that have come due
 * and moves the characters, and Draw paints the result. Events do not animate anything themselves;
 * they set slot targets, pictures and the bubble, which Update and Draw work from. Start has to
 * come before Tick, which returns 0 when the scene is over or has no events.
 */
#include "game/Comic.h"

#include "battle/StringTable.h"
#include "core/ColourGradient.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/ScriptReader.h"
#include "game/Game.h"
#include "game/PresentationAssets.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr int kSwishSound = 7;
constexpr int kPopupSound = 4;
constexpr int kBubbleWidth = 452;
constexpr IntRect kBubble{0, 800, 502, 166};
// Both colours leave the alpha byte at 0, because Draw adds the bubble's fading alpha to them.
constexpr ArgbColour kTypingStart = 0xFCFDFCu;
constexpr ArgbColour kTypingEnd = 0x010101u;

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t';
}

// A run of separators counts as one, so no token is empty: "0.5, LSPEAK  KEY" gives three tokens,
// and a blank line gives none.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i]))
            ++i;
        size_t j = i;
        while (j < line.size() && !IsSeparator(line[j]))
            ++j;
        if (j > i)
            tokens.emplace_back(line, i, j - i);
        i = j;
    }
    return tokens;
}

// Reads the leading number, so "1.5s" gives 1.5. Text without a number, a value out of range, an
// infinity or a NaN gives 0, which keeps the comparisons in Update meaningful.
float ParseTime(const std::string& token)
{
    float value = 0.0f;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    if (error != std::errc() || !std::isfinite(value))
        return 0.0f;
    return value;
}

// Only the first word is raised to capitals, so the second must be written in capitals already.
// Both must end together: "LEFTONX" does not match "LEFTON".
bool SameWord(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return i == a.size() && !b[i];
}

EngineString LookupText(const std::string& key, int set)
{
    EngineString out;
    if (StringTable* table = StringTable::Instance())
        out.Assign(table->LookupInSet(key.c_str(), set));
    else
        out.Assign(StringTable::NoString());
    return out;
}

} // namespace

// ---- Events -----------------------------------------------------------------------------------

void ComicSlideOnEvent::Execute(float late)
{
    (void)late;
    const ComicLayout& l = comic_.GetLayout();
    comic_.SetSlotPicture(side_, comic_.LoadPicture(picture_));
    comic_.PlaySound(kSwishSound);
    // The position jumps off the screen at once while the target is the standing place;
    // Comic::Update covers the way between them over the next frames.
    if (side_ == COMIC_LEFT) {
        comic_.SetSlotPosition(side_, l.leftOffX, l.characterY);
        comic_.SetSlotTarget(side_, l.leftStandX, l.characterY);
    } else {
        comic_.SetSlotPosition(side_, l.rightOffX, l.characterY);
        comic_.SetSlotTarget(side_, l.rightStandX, l.characterY);
    }
}

void ComicSlideOffEvent::Execute(float late)
{
    (void)late;
    const ComicLayout& l = comic_.GetLayout();
    comic_.PlaySound(kSwishSound);
    // Only the target changes. The slot keeps its picture, so the character is still drawn while
    // it slides out.
    comic_.SetSlotTarget(side_, side_ == COMIC_LEFT ? l.leftOffX : l.rightOffX, l.characterY);
}

void ComicSpeakEvent::Execute(float late)
{
    (void)late;
    comic_.PlaySound(kPopupSound);
    comic_.ShowBubble(side_, text_);
}

void ComicFinishEvent::Execute(float late)
{
    (void)late;
    comic_.Finish();
}

// ---- Script -----------------------------------------------------------------------------------

int LoadComicScriptFrom(Comic& comic, ScriptReader& reader)
{
    // Each line holds a time, a word and, for some words, an argument. Any failure empties the
    // list again, so a half-read script is never played; an unknown word is merely skipped.
    comic.ClearEvents();
    for (;;) {
        // Checked before each read, so a script has to end with fewer than kMaxEvents events;
        // reaching that number makes the load fail.
        if (comic.GetEventCount() >= Comic::kMaxEvents) {
            comic.ClearEvents();
            return 0;
        }
        const EngineString line = reader.ReadLine();
        // An empty line ends the script successfully, as does one of separators only, so nothing
        // after a blank line is read.
        if (line.IsEmpty())
            return 1;
        const std::vector<std::string> tokens = Split(line.ToUtf8());
        if (tokens.empty())
            return 1;
        if (tokens.size() < 2) {
            comic.ClearEvents();
            return 0;
        }
        const float time = ParseTime(tokens[0]);
        const std::string& word = tokens[1];
        const bool hasArgument = tokens.size() >= 3;
        std::unique_ptr<ComicEvent> event;
        const bool on = SameWord(word, "LEFTON") || SameWord(word, "RIGHTON");
        const bool speak = SameWord(word, "LSPEAK") || SameWord(word, "RSPEAK");
        // This test must come before the events are built, because they read tokens[2] without
        // looking at the count again.
        if ((on || speak) && !hasArgument) {
            comic.ClearEvents();
            return 0;
        }
        if (SameWord(word, "LEFTON"))
            event = std::make_unique<ComicSlideOnEvent>(comic, COMIC_LEFT, tokens[2]);
        else if (SameWord(word, "RIGHTON"))
            event = std::make_unique<ComicSlideOnEvent>(comic, COMIC_RIGHT, tokens[2]);
        else if (SameWord(word, "LEFTOFF"))
            event = std::make_unique<ComicSlideOffEvent>(comic, COMIC_LEFT);
        else if (SameWord(word, "RIGHTOFF"))
            event = std::make_unique<ComicSlideOffEvent>(comic, COMIC_RIGHT);
        else if (SameWord(word, "LSPEAK"))
            event = std::make_unique<ComicSpeakEvent>(comic, COMIC_LEFT, LookupText(tokens[2], 1));
        else if (SameWord(word, "RSPEAK"))
            event = std::make_unique<ComicSpeakEvent>(comic, COMIC_RIGHT, LookupText(tokens[2], 1));
        else if (SameWord(word, "FINISHED"))
            event = std::make_unique<ComicFinishEvent>(comic);
        else
            continue;
        comic.AddEvent(time, std::move(event));
    }
}

int LoadComicScript(Comic& comic, std::string_view path)
{
    comic.ClearEvents();
    ScriptReader reader;
    if (!reader.Open(path))
        return 0;
    return LoadComicScriptFrom(comic, reader);
}

// ---- Comic ------------------------------------------------------------------------------------

Comic::Comic(Game* game, FrameTimer* timer) : game_(game), timer_(timer) {}

Comic::~Comic() = default;

// A timer given to the constructor takes precedence over the engine's. The result may be null, and
// callers then count the time as 0.
FrameTimer* Comic::Timer() const
{
    if (timer_)
        return timer_;
    Engine* engine = game_ ? game_->GetEngine() : nullptr;
    return engine ? engine->Parts().timer : nullptr;
}

void Comic::ClearEvents()
{
    for (int i = 0; i < kMaxEvents; ++i) {
        events_[i].reset();
        times_[i] = 0.0f;
        fired_[i] = false;
    }
    eventCount_ = 0;
}

// An event's time, fired flag and object share one index. Events may be added in any order, since
// Update looks at all of them; one that is refused is destroyed with the argument.
bool Comic::AddEvent(float time, std::unique_ptr<ComicEvent> event)
{
    if (eventCount_ >= kMaxEvents || !event)
        return false;
    times_[eventCount_] = time;
    fired_[eventCount_] = false;
    events_[eventCount_] = std::move(event);
    ++eventCount_;
    return true;
}

void Comic::UseDefaultScript()
{
    ClearEvents();
    AddEvent(0.0f, std::make_unique<ComicSlideOnEvent>(*this, COMIC_LEFT, "Jenkins"));
    AddEvent(0.5f, std::make_unique<ComicSpeakEvent>(*this, COMIC_LEFT, LookupText("GEN_COMIC_WAIT", 0)));
    AddEvent(1.0f, std::make_unique<ComicFinishEvent>(*this));
}

void Comic::Start(std::string_view folder)
{
    folder_ = std::string(folder);
    if (!LoadComicScript(*this, folder_ + "/comic"))
        UseDefaultScript();
    // The timer is restarted in the first Tick, not here, so time spent between the two does not
    // count as part of the scene.
    startPending_ = true;
    finished_ = false;
    clock_ = 0.0f;
    // This is 0.85, halfway between the listener's 0.7 and the speaker's 1.0, as nobody has spoken
    // yet.
    for (ComicSlot& s : slots_)
        s.scale = s.scaleTarget = (0.7f + 1.0f) * 0.5f;
    bubble_.Clear();
    const ScreenMetrics& screen = GetScreenMetrics();
    layout_.pictureSize = 512;
    layout_.characterY = float(screen.height) * 0.6f;
    layout_.leftStandX = float(screen.halfWidth - 200);
    layout_.rightStandX = float(screen.halfWidth + 200);
    layout_.slideSpeed = 3000.0f;
    // Half the picture's width beyond the left edge, -256, which is enough because the picture is
    // drawn around its middle column.
    layout_.leftOffX = -float(layout_.pictureSize / 2);
    // Off the right edge of any screen, 1024 pixels wide or more.
    layout_.rightOffX = float(layout_.pictureSize / 2 + std::max(1024, screen.width));
}

int Comic::Tick(RenderTarget& target)
{
    if (eventCount_ == 0)
        return 0;
    if (startPending_) {
        if (FrameTimer* t = Timer())
            t->Restart();
        clock_ = 0.0f;
        startPending_ = false;
    }
    // Updating before drawing shows an event's effect in the frame it fires in. The last frame is
    // drawn too before 0 is returned.
    Update();
    Draw(target);
    return finished_ ? 0 : 1;
}

void Comic::Update()
{
    FrameTimer* timer = Timer();
    const float dt = timer ? timer->DeltaSeconds(0) : 0.0f;
    // A frame without time changes nothing, and a NaN or infinity is kept out of clock_, where it
    // would stay for the rest of the scene.
    if (dt == 0.0f || !std::isfinite(dt))
        return;
    const float previous = clock_;
    clock_ += dt;
    // Both ends of the time span are included, so an event at 0 fires in the first frame that
    // moves. With frames ending at 0.5 and 1.0, an event at 0.5 fits both spans, and fired_ keeps
    // it from running twice. Events due in the same frame run in list order, not by time.
    for (int i = 0; i < eventCount_; ++i)
        if (!fired_[i] && previous <= times_[i] && times_[i] <= clock_) {
            fired_[i] = true;
            events_[i]->Execute(clock_ - times_[i]);
        }
    for (ComicSlot& s : slots_) {
        if (!s.picture)
            continue;
        const float dx = s.targetX - s.x, dy = s.targetY - s.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The speed is constant: 3000 pixels a second makes 60 in a frame of 0.02 s. A shorter
        // remaining way is jumped, which also covers a length of 0 and so avoids dividing by it.
        const float move = layout_.slideSpeed * dt;
        if (length < move) {
            s.x = s.targetX;
            s.y = s.targetY;
        } else {
            s.x += dx / length * move;
            s.y += dy / length * move;
            // Moving right sets the facing that Draw mirrors; moving left leaves it as it was.
            if (dx > 0.0f)
                s.facing = 1;
        }
        // One value serves as the snapping distance and as the share of the way covered. From 0.85
        // to 1.0 with dt 0.01, step is 0.1, so the scale grows by 0.015 to 0.865; with dt 0.02 the
        // gap of 0.15 is within 0.2 and closes at once.
        const float step = 10.0f * dt;
        if (std::fabs(s.scaleTarget - s.scale) <= step)
            s.scale = s.scaleTarget;
        else
            s.scale += (s.scaleTarget - s.scale) * step;
    }
}

// The speaker grows to full size and the other shrinks to 0.7, whether or not that slot has a
// picture. The new text replaces the old at once, and without a font the bubble stays empty, so
// Draw leaves it out.
void Comic::ShowBubble(int side, const EngineString& text)
{
    const int speaker = side == COMIC_LEFT ? 0 : 1;
    slots_[speaker].scaleTarget = 1.0f;
    slots_[1 - speaker].scaleTarget = 0.7f;
    leftSpeaks_ = side == COMIC_LEFT;
    EngineString marked;
    marked.AssignText("@C[1]");
    marked.Append(text);
    if (Font* font = GetPresentationAssets().comicFont)
        WrapText(bubble_, *font, marked, kBubbleWidth);
    else
        bubble_.Clear();
    FrameTimer* timer = Timer();
    // Taken from the timer rather than clock_, because Draw measures the bubble's age on the same
    // timer.
    bubbleStart_ = timer ? timer->Seconds(0) : 0.0f;
}

void Comic::SetSlotPosition(int slot, float x, float y)
{
    if (slot == 0 || slot == 1) {
        slots_[slot].x = x;
        slots_[slot].y = y;
    }
}

void Comic::SetSlotTarget(int slot, float x, float y)
{
    if (slot == 0 || slot == 1) {
        slots_[slot].targetX = x;
        slots_[slot].targetY = y;
    }
}

void Comic::SetSlotPicture(int slot, int picture)
{
    if (slot == 0 || slot == 1)
        slots_[slot].picture = picture;
}

void Comic::PlaySound(int id)
{
    if (game_ && game_->GetSoundManager())
        game_->GetSoundManager()->PlayUiSound(id);
}

// 0 stands for no picture, and Update and Draw both skip a slot that holds it.
int Comic::LoadPicture(std::string_view name)
{
    if (!game_ || !game_->GetEngine())
        return 0;
    return LoadTexture(("Comic/" + std::string(name)).c_str(), 0);
}

void Comic::Draw(RenderTarget& target)
{
    const ScreenMetrics& screen = GetScreenMetrics();
    if (game_) {
        if (const int menu = game_->GetMenuPicture())
            target.DrawTexture(float(screen.halfWidth - GetTextureWidth(menu) / 2),
                               float(screen.halfHeight - GetTextureHeight(menu) / 2), menu, ColourWhite,
                               kBlendOff, 0);
        if (TurnAnnouncer* announcer = game_->GetTurnAnnouncer()) {
            FrameTimer* timer = Timer();
            announcer->Draw(target, timer ? timer->DeltaSeconds(0) : 0.0f);
        }
    }
    for (const ComicSlot& s : slots_) {
        if (!s.picture)
            continue;
        // A scale of 0 counts as full size. The position is cut to whole pixels, and a negative
        // horizontal scale mirrors the character.
        const float scale = s.scale == 0.0f ? 1.0f : s.scale;
        target.DrawTextureScaledAt(float(int(s.x)), float(int(s.y)), s.facing ? -scale : scale, scale, 256.0f,
                                   384.0f, s.picture, ColourWhite, kBlendAlpha, 0);
    }
    if (bubble_.GetCount() == 0)
        return;
    FrameTimer* timer = Timer();
    const float t = (timer ? timer->Seconds(0) : 0.0f) - bubbleStart_;
    // The bubble stays opaque for 6 s and then fades within 0.1 s. At 6.05 s fade is 0.5 and the
    // alpha becomes 127.
    const float fade = std::clamp((t - 6.0f) * 10.0f, 0.0f, 1.0f);
    const ArgbColour alpha = ArgbColour(int((1.0f - fade) * 255.0f)) << 24;
    const PresentationAssets assets = GetPresentationAssets();
    const int y = screen.height - kBubble.height - 40;
    // The right speaker's bubble is the same picture with a negative width, which turns it the
    // other way round.
    const int x =
        leftSpeaks_ ? screen.halfWidth - kBubble.width / 2 : screen.halfWidth - kBubble.width / 2 - 1;
    if (assets.zoomer)
        target.DrawTextureRect(IntRect{x, y, leftSpeaks_ ? kBubble.width : -kBubble.width, kBubble.height},
                               kBubble, assets.zoomer, alpha | 0xFFFFFFu, kBlendAlpha, 0);
    ColourGradient typing;
    typing.AddKey(kTypingStart);
    typing.AddKey(kTypingEnd);
    for (int i = 0; i < bubble_.GetCount(); ++i) {
        const float c = t - 0.1f * float(i);
        ArgbColour colour = kTypingStart;
        if (c >= 0.4f)
            colour = kTypingEnd;
        else if (c > 0.0f)
            colour = typing.Sample(c / 0.4f) & 0xFFFFFFu;
        bubble_.SetLineColour(i, colour | alpha);
    }
    if (assets.comicFont)
        DrawTextLines(&target, *assets.comicFont, y + 64, bubble_, 0, x + 20);
}
