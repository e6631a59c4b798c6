// The message band across the battle screen. For now it never shows.
#pragma once

#include "core/EngineString.h"

class RenderTarget;

class MessageBanner
{
public:
    virtual ~MessageBanner() = default;
    virtual void Show(const EngineString& text, float seconds)
    {
        (void)text;
        (void)seconds;
    }
    virtual bool IsShowing() const { return false; }
    virtual void Clear() {}
    virtual void Draw(RenderTarget& target, float deltaSeconds)
    {
        (void)target;
        (void)deltaSeconds;
    }
};
