// Gradient sampling: a linear mix of the two keys around t, per channel.
#include "core/ColourGradient.h"

#include <cmath>

int ColourGradient::AddKey(ArgbColour colour)
{
    if (count_ >= MaxKeys)
        return 0;
    keys_[count_++] = colour;
    return 1;
}

ArgbColour ColourGradient::Sample(float t) const
{
    if (count_ <= 0)
        return 0;
    if (count_ == 1)
        return keys_[0];
    // The negated test also catches NaN, which would otherwise reach the conversion to int below.
    if (!(t >= 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    // Keys sit evenly over 0..1: with three keys, t = 0.75 gives p = 1.5, so i = 1, f = 0.5 and an
    // even mix of keys 1 and 2.
    const float p = t * static_cast<float>(count_ - 1);
    int i = static_cast<int>(std::floor(p));
    if (i > count_ - 1)
        i = count_ - 1;
    // At t = 1, i is already the last key, so j stays there too.
    const int j = i + 1 < count_ ? i + 1 : count_ - 1;
    const float f = p - static_cast<float>(i);
    auto mix = [&](int shift) {
        const float a = static_cast<float>((keys_[i] >> shift) & 0xFFu);
        const float b = static_cast<float>((keys_[j] >> shift) & 0xFFu);
        float v = ((1.0f - f) * a + f * b) / 255.0f;
        if (v < 0.0f)
            v = 0.0f;
        if (v > 1.0f)
            v = 1.0f;
        return v;
    };
    return ArgbFromFloats(mix(16), mix(8), mix(0), mix(24));
}
