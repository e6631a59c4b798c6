// A picture of 32-bit engine pixels in memory, and the alpha classes drawing code chooses its
// blending by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum AlphaClass : int
{
    kAlphaOpaque = 0,  // every alpha is 255
    kAlphaCutOut = 1,  // some alpha is 0, none lies between 0 and 255
    kAlphaBlended = 2, // some alpha lies strictly between 0 and 255
};

// The largest side of any image the engine makes or reads; larger headers are refused, which
// also keeps every size product far from overflowing.
constexpr int kMaxImageSide = 8192;

// The alpha-class rule over 32-bit pixels: blended when any alpha lies strictly between 0 and
// 255, else cut-out when any alpha is 0, else opaque.
int ComputeAlphaClass(const uint32_t* pixels, size_t count);

class Image
{
public:
    Image() = default;
    // w x h zeroed pixels (none when a side is not positive or too large), class 0.
    Image(int w, int h, std::string_view imageName);

    // Empty image: size 0, no pixels, class 0, empty name.
    void Clear();
    // Sets the size and zeroes every pixel. A size with a side above kMaxImageSide is refused:
    // the image is then left empty (0 x 0) and the result is false.
    bool Resize(int w, int h);

    bool Empty() const { return pixels.empty(); }
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void SetPixel(int x, int y, uint32_t argb) { pixels[size_t(y) * size_t(width) + size_t(x)] = argb; }
    // Recomputes alphaClass from the pixels.
    void ClassifyAlpha() { alphaClass = ComputeAlphaClass(pixels.data(), pixels.size()); }

    int width = 0;
    int height = 0;
    int alphaClass = kAlphaOpaque;
    // Rows top to bottom, each an ArgbColour word per pixel (bytes blue, green, red, alpha).
    std::vector<uint32_t> pixels;
    std::string name;
};
