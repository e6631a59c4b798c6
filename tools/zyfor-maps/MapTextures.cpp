// The level's generated textures: craters with a scorched bowl and a raised rim, the rim's
// normals, and a shadow blob that is neutral at its edge whether blended or multiplied.
#include "tools/zyfor-maps/MapTextures.h"

#include <algorithm>
#include <cmath>

#include "platform/ImageCodecs.h"

namespace {

// Scrambles an integer so that neighbouring inputs give unrelated bits, with no state, so a rerun
// draws the same craters. Zero maps to zero.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t Argb(float a, float r, float g, float b)
{
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Shape of one crater in pixels of its own cell: the outline is a circle of `radius` whose edge
// swings by the fraction `wobble`, `lobes` times round.
struct Crater
{
    float cx, cy, radius, lobes, phase, wobble;
};

Crater CraterOf(int cell)
{
    // The added 17 keeps cell 0 from hashing zero, which would leave every field at its lowest
    // value.
    const uint32_t h = Mix(uint32_t(cell) * 2654435761U + 17U);
    // Each field takes its own bits of the hash. The centre lands on 28 to 35: the cast to int
    // comes before the float, so 0 - 4 is -4 and not a huge unsigned number. Lobes are a whole 3
    // to 6, so the outline closes where atan2 jumps from pi to -pi.
    return Crater{32.0f + float(int(h & 7) - 4),    32.0f + float(int((h >> 3) & 7) - 4),
                  17.0f + float((h >> 6) & 7),      float(3 + ((h >> 9) & 3)),
                  float((h >> 11) & 255) * 0.0245f, 0.06f + float((h >> 19) & 7) * 0.015f};
}

// The ground's height at (x, y) of a cell: a bowl falling to -1 at the centre, a rim rising to
// 0.35 just outside the radius, flat beyond; `reach` is the distance over the lobed radius.
float CraterHeight(const Crater& c, float x, float y, float& reach)
{
    const float dx = x - c.cx, dy = y - c.cy;
    const float angle = std::atan2(dy, dx);
    const float radius = c.radius * (1.0f + c.wobble * std::sin(c.lobes * angle + c.phase));
    reach = std::sqrt(dx * dx + dy * dy) / radius;
    // Both branches give 0.35 at reach 1, so bowl and rim meet without a step; at reach 1.2, t is
    // 0.5 and the height 0.0875.
    if (reach < 1.0f)
        return reach * reach * 1.35f - 1.0f;
    const float t = (reach - 1.0f) / 0.4f;
    return t < 1.0f ? 0.35f * (1.0f - t) * (1.0f - t) : 0.0f;
}

} // namespace

std::vector<uint32_t> CraterAtlasPixels(bool normals)
{
    std::vector<uint32_t> pixels(size_t(kCraterAtlas) * kCraterAtlas);
    for (int cell = 0; cell < 16; ++cell) {
        const Crater c = CraterOf(cell);
        const int left = (cell & 3) * kCraterCell, top = (cell >> 2) * kCraterCell;
        for (int y = 0; y < kCraterCell; ++y)
            for (int x = 0; x < kCraterCell; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float reach = 0.0f;
                const float h = CraterHeight(c, px, py, reach);
                uint32_t& out = pixels[size_t(top + y) * kCraterAtlas + size_t(left + x)];
                if (normals) {
                    // The slopes come from the height function, not from stored pixels, so a
                    // neighbouring cell cannot leak in at the border. Flat ground encodes as 128,
                    // 128, 255.
                    float r0 = 0, r1 = 0;
                    const float sx =
                        (CraterHeight(c, px + 1.0f, py, r0) - CraterHeight(c, px - 1.0f, py, r1)) * 3.0f;
                    const float sy =
                        (CraterHeight(c, px, py + 1.0f, r0) - CraterHeight(c, px, py - 1.0f, r1)) * 3.0f;
                    const float len = std::sqrt(sx * sx + sy * sy + 1.0f);
                    out = Argb(1.0f, 0.5f - 0.5f * sx / len, 0.5f - 0.5f * sy / len, 0.5f + 0.5f / len);
                } else {
                    // Scorched at the bottom, earth on the rim, fading out past it.
                    const float burn = std::clamp(-h, 0.0f, 1.0f);
                    // The seed differs for every pixel of the atlas, as a cell holds 64 * 64 =
                    // 4096; one grain for all three channels varies brightness, not hue.
                    const float grain = float(Mix(uint32_t(cell * 4096 + y * 64 + x)) & 31) / 255.0f;
                    // Opaque to 0.9 up to the rim's crest, then down to zero at reach 1.4, where
                    // the height is flat again.
                    const float alpha = std::clamp((1.4f - reach) / 0.4f, 0.0f, 1.0f) * 0.9f;
                    out = Argb(alpha, 0.42f - 0.3f * burn + grain, 0.34f - 0.26f * burn + grain,
                               0.24f - 0.18f * burn + grain);
                }
            }
    }
    return pixels;
}

std::vector<uint32_t> ShadowPixels()
{
    std::vector<uint32_t> pixels(size_t(kShadowSize) * kShadowSize);
    const float half = float(kShadowSize) * 0.5f;
    for (int y = 0; y < kShadowSize; ++y)
        for (int x = 0; x < kShadowSize; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            // Clamped before squaring: in the corners the difference is negative, and its square
            // would darken them again.
            const float fall = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            const float f = fall * fall;
            const float grey = 1.0f - 0.7f * f;
            pixels[size_t(y) * kShadowSize + size_t(x)] = Argb(f * 0.8f, grey, grey, grey);
        }
    return pixels;
}

// Appends to `out` without clearing it; after a false return the textures encoded before the
// failing one are still in it.
bool BuildLevelTextures(std::vector<MapModelFile>& out)
{
    struct Texture
    {
        const char* path;
        std::vector<uint32_t> pixels;
        int side;
        bool alpha;
    };
    Texture textures[] = {{"Common/MRWK_craters.png", CraterAtlasPixels(false), kCraterAtlas, true},
                          {"Common/MRWK_craters_normals.png", CraterAtlasPixels(true), kCraterAtlas, false},
                          {"Common/MRWK_shadow.png", ShadowPixels(), kShadowSize, true}};
    for (const Texture& t : textures) {
        MapModelFile file{t.path, {}};
        if (!EncodePng(t.pixels.data(), t.side, t.side, t.alpha, file.bytes))
            return false;
        out.push_back(std::move(file));
    }
    return true;
}
