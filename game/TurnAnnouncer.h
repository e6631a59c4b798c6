// The turn announcement across the screen. For now it never shows.
#pragma once

#include "core/EngineString.h"

class RenderTarget;

class TurnAnnouncer
{
public:
    virtual ~TurnAnnouncer() = default;
    virtual void Show(const EngineString& text, int computer)
    {
        (void)text;
        (void)computer;
    }
    virtual bool IsActive() const { return false; }
    virtual void Draw(RenderTarget& target, float deltaSeconds)
    {
        (void)target;
        (void)deltaSeconds;
    }
    virtual void Reset() {}
};
