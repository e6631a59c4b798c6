// The timed text box of the battle screen: a dark band across the screen below its centre that
// opens with a little overshoot, shows a wrapped message for the given time and closes again.
// Help icons and the mission scripts' INTEL command show their texts in it; WAITINTEL and the
// turn start wait while it shows. Its clock runs in Draw, once per rendered battle frame.
#pragma once

#include "core/EngineString.h"
#include "ui/Text.h"

class Game;
class RenderTarget;

class MessageBanner
{
public:
    // game: whose state, profile and sounds the banner consults (null: none; every message
    // shows, silently). The width is fixed from the screen metrics now.
    explicit MessageBanner(Game* game = nullptr);
    virtual ~MessageBanner() = default;

    // Replaces the message and restarts the opening; nothing during a turn start while the
    // profile has mission intros off. A duration that is not finite counts as 0, so nothing
    // waits on the banner forever.
    virtual void Show(const EngineString& text, float seconds);
    virtual bool IsShowing() const { return timeLeft_ != 0.0f; }
    // Hidden at once, without closing.
    virtual void Clear() { timeLeft_ = 0.0f; }
    // Counts the time down and draws the band, its edge strips and, while fully open, the text.
    virtual void Draw(RenderTarget& target, float deltaSeconds);

    // The band's opening factor e seconds into a message of the given duration: up to 1.2 over
    // the first 0.2 s, 1 while open, down to 0 over the last 0.1 s.
    static float OpeningFactor(float elapsed, float duration);

    float GetTimeLeft() const { return timeLeft_; }
    float GetDuration() const { return duration_; }
    int GetWidth() const { return width_; }
    const TextLines& GetLines() const { return lines_; }

private:
    Game* game_ = nullptr;
    TextLines lines_;
    float timeLeft_ = 0.0f;
    float duration_ = 0.0f;
    int width_ = 0;
};
