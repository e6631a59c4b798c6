// ColourGradient: a short list of colour keys sampled over 0..1 (particle colours over their
// life, team tints, HUD bars). It holds room for MaxKeys keys; keys beyond that are ignored.
#pragma once

#include "core/Colour.h"

class ColourGradient
{
public:
    static constexpr int MaxKeys = 16;

    void Clear() { count_ = 0; }
    // Appends a key; returns 0 (and changes nothing) when the gradient is full.
    int AddKey(ArgbColour colour);
    int Count() const { return count_; }
    // Key i (0 when out of range).
    ArgbColour Key(int i) const { return (i >= 0 && i < count_) ? keys_[i] : 0u; }
    // The colour at t (clamped to 0..1, NaN as 0), mixed linearly between the two nearest keys;
    // no key gives 0, one key that key.
    ArgbColour Sample(float t) const;

private:
    int count_ = 0;
    ArgbColour keys_[MaxKeys] = {};
};
