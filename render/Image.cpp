/*
 * Keeps the pixel vector in step with the image's size and sorts pixels by alpha; resizing leaves
 * alphaClass alone, so ClassifyAlpha must follow new pixels.
 */
#include "render/Image.h"

int ComputeAlphaClass(const uint32_t* pixels, size_t count)
{
    bool anyZero = false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = pixels[i] >> 24;
        // One unsigned test for 1 to 254: alpha 0 wraps to 4294967295 and 255 gives 254, so both
        // fail.
        if (a - 1u < 254u)
            return kAlphaBlended;
        anyZero |= (a == 0);
    }
    return anyZero ? kAlphaCutOut : kAlphaOpaque;
}

Image::Image(int w, int h, std::string_view imageName) : name(imageName)
{
    Resize(w, h);
}

void Image::Clear()
{
    width = 0;
    height = 0;
    alphaClass = kAlphaOpaque;
    pixels.clear();
    pixels.shrink_to_fit();
    name.clear();
}

bool Image::Resize(int w, int h)
{
    if (w > kMaxImageSide || h > kMaxImageSide) {
        width = height = 0;
        pixels.clear();
        return false;
    }
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(w > 0 && h > 0 ? size_t(w) * size_t(h) : 0, 0u);
    return true;
}
