/*
 * Computes each texture pixel by pixel from formulas and hands the results to the PNG writer. Each
 * Draw function returns a finished ScenePicture of packed ARGB values and keeps nothing between
 * calls, so they can run in any order. WriteSceneTextures is where they meet: it gathers fifteen
 * pictures, two skies of six faces plus splash, loading picture and smoke sheet, and only then
 * writes them. Variation in the smoke comes from Scatter, a pure function of an index.
 */
#include "SceneTextures.h"

#include "MarkerTextures.h"

#include <algorithm>
#include <cmath>

namespace {

// A fixed scatter of values in 0..1, the same on every machine.
float Scatter(uint32_t n)
{
    // The unsigned products wrap by definition rather than overflow, which keeps the sequence
    // equal across compilers.
    n = (n ^ 61u) ^ (n >> 16);
    n *= 9u;
    n ^= n >> 4;
    n *= 0x27d4eb2du;
    n ^= n >> 15;
    // Dividing the low 16 bits by 65535, not 65536, makes both 0 and 1 reachable.
    return float(n & 0xffffu) / 65535.0f;
}

// Packs channels as 0xAARRGGBB. Each is clamped first, so a caller may pass sums above 1, as the
// sky's glow does; 0.5 becomes 127.5 and rounds to 128.
uint32_t Argb(float a, float r, float g, float b)
{
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Linear blend without a clamp: t must stay in 0..1, which the callers here see to.
float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

} // namespace

ScenePicture DrawSmokeSheet(const char* name)
{
    ScenePicture p{name, kSmokeSheetColumns * kSmokeFrameSize, kSmokeSheetRows * kSmokeFrameSize, {}};
    p.pixels.assign(size_t(p.width) * size_t(p.height), 0u);
    const int frames = kSmokeSheetColumns * kSmokeSheetRows;
    constexpr int kBlobs = 7;
    for (int f = 0; f < frames; ++f) {
        // Later frames: the blobs drift apart and fade, so a puff played through swells and thins.
        const float age = float(f) / float(frames - 1);
        // The remainder gives the column and the quotient the row: frame 5 starts at pixel 64, 64.
        const int x0 = (f % kSmokeSheetColumns) * kSmokeFrameSize,
                  y0 = (f / kSmokeSheetColumns) * kSmokeFrameSize;
        for (int y = 0; y < kSmokeFrameSize; ++y)
            for (int x = 0; x < kSmokeFrameSize; ++x) {
                // Pixel centres are mapped to -1..1, so x 0 gives -0.984 and x 63 gives 0.984,
                // symmetric about the frame's middle.
                const float u = (float(x) + 0.5f) / kSmokeFrameSize * 2.0f - 1.0f;
                const float v = (float(y) + 0.5f) / kSmokeFrameSize * 2.0f - 1.0f;
                float density = 0.0f;
                for (int b = 0; b < kBlobs; ++b) {
                    // The seeds depend on the blob but not on the frame, so a blob keeps its
                    // direction and size through the sheet and only its reach grows. Seeding by
                    // frame would make the puff jump.
                    const float angle =
                        6.2831853f * (float(b) / kBlobs + 0.15f * Scatter(uint32_t(b * 3 + 1)));
                    // With age the reach grows from 0.075..0.15 in the first frame to 0.25..0.5 in
                    // the last.
                    const float reach = (0.15f + 0.35f * age) * (0.5f + 0.5f * Scatter(uint32_t(b * 3 + 2)));
                    const float radius = 0.3f + 0.12f * Scatter(uint32_t(b * 3 + 3));
                    const float dx = u - reach * std::cos(angle), dy = v - reach * std::sin(angle);
                    // Gaussian falloff: 1 at the blob's centre, about 0.37 at one radius.
                    // Overlapping blobs add up.
                    density += std::exp(-(dx * dx + dy * dy) / (radius * radius));
                }
                // Zero at the frame's rim, so neighbouring frames never bleed into a sprite.
                const float rim = std::clamp((0.95f - std::sqrt(u * u + v * v)) * 4.0f, 0.0f, 1.0f);
                // The sum is capped before fading, so dense middles still thin out: the age factor
                // falls from 1 to 0.4. The rim factor is 1 up to radius 0.7 and 0 from 0.95.
                const float alpha = std::min(1.0f, density * 0.45f) * (1.0f - 0.6f * age) * rim;
                // v grows downwards, so the top is lit at almost 1 and the bottom falls to about
                // 0.75.
                const float shade = 0.75f + 0.25f * std::clamp(-v * 0.5f + 0.5f, 0.0f, 1.0f);
                p.pixels[size_t(y0 + y) * size_t(p.width) + size_t(x0 + x)] =
                    Argb(alpha, shade, shade, shade);
            }
    }
    return p;
}

std::vector<ScenePicture> DrawSkyFaces(const char* name, float sunX, float sunY, float sunZ)
{
    const float sunLength = std::sqrt(sunX * sunX + sunY * sunY + sunZ * sunZ);
    // A zero sun vector stays zero; toSun is then 0 everywhere and no glow is added.
    if (sunLength > 0.0f)
        sunX /= sunLength, sunY /= sunLength, sunZ /= sunLength;
    // The face index picks both the suffix here and the direction in the switch below, so the two
    // orders must change together.
    static const char* const kSuffixes[6] = {"_X", "_NX", "_Y", "_NY", "_Z", "_NZ"};
    std::vector<ScenePicture> faces;
    for (int face = 0; face < 6; ++face) {
        ScenePicture p{std::string(name) + kSuffixes[face], kSkyFaceSize, kSkyFaceSize, {}};
        p.pixels.resize(size_t(kSkyFaceSize) * kSkyFaceSize);
        for (int row = 0; row < kSkyFaceSize; ++row)
            for (int column = 0; column < kSkyFaceSize; ++column) {
                // The cube faces' usual layout: s to the right, t down each face.
                const float s = (float(column) + 0.5f) / kSkyFaceSize * 2.0f - 1.0f;
                const float t = (float(row) + 0.5f) / kSkyFaceSize * 2.0f - 1.0f;
                float d[3];
                switch (face) {
                case 0:
                    d[0] = 1, d[1] = -t, d[2] = -s;
                    break;
                case 1:
                    d[0] = -1, d[1] = -t, d[2] = s;
                    break;
                case 2:
                    d[0] = s, d[1] = 1, d[2] = t;
                    break;
                case 3:
                    d[0] = s, d[1] = -1, d[2] = -t;
                    break;
                case 4:
                    d[0] = s, d[1] = -t, d[2] = 1;
                    break;
                default:
                    d[0] = -s, d[1] = -t, d[2] = -1;
                    break;
                }
                // One component is always 1 or -1, so the length is at least 1 and the divisions
                // are sound.
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const float up = d[1] / length;
                float r, g, b;
                if (up >= 0.0f) {
                    // The low exponent confines the haze to a band near the horizon: up 0.1
                    // already gives h of about 0.35.
                    const float h = std::pow(up, 0.45f);
                    r = Mix(0.78f, 0.22f, h), g = Mix(0.84f, 0.42f, h), b = Mix(0.9f, 0.78f, h);
                } else {
                    // The ground reaches its darkest colour once up is -1/6.
                    const float h = std::min(1.0f, -up * 6.0f);
                    r = Mix(0.55f, 0.26f, h), g = Mix(0.55f, 0.24f, h), b = Mix(0.5f, 0.2f, h);
                }
                const float toSun = (d[0] * sunX + d[1] * sunY + d[2] * sunZ) / length;
                if (toSun > 0.0f) {
                    // The 24th power spreads a soft halo, the 400th a small bright disc. Together
                    // they add up to 1.2, which Argb clamps.
                    const float glow = std::pow(toSun, 24.0f) * 0.6f + std::pow(toSun, 400.0f) * 0.6f;
                    r += glow, g += glow * 0.92f, b += glow * 0.75f;
                }
                p.pixels[size_t(row) * kSkyFaceSize + size_t(column)] = Argb(1.0f, r, g, b);
            }
        faces.push_back(std::move(p));
    }
    return faces;
}

ScenePicture DrawSplash(const char* name)
{
    // A gold hex outline with a red pennant on black: the boot splash, drawn centred on black.
    ScenePicture p{name, 256, 256, {}};
    p.pixels.assign(size_t(p.width) * size_t(p.height), 0xFF000000u);
    for (int row = 0; row < p.height; ++row)
        for (int column = 0; column < p.width; ++column) {
            // The centre lies between pixels 127 and 128; taking distances from it mirrors the
            // hexagon in both axes.
            const float x = std::fabs(float(column) - 127.5f), y = std::fabs(float(row) - 127.5f);
            // Hex distance of a flat-topped hexagon of radius 1 in units of 100 pixels.
            const float d = std::max(x * 0.866f + y * 0.5f, y) / 100.0f;
            uint32_t c = 0xFF000000u;
            // The pole and pennant test raw column and row, so they are not mirrored. The inner
            // hexagon clips them: drawing starts at row 78, where y is 49.5.
            if (d > 0.86f && d < 0.96f)
                c = 0xFFD8B040u;
            else if (d < 0.5f && column >= 120 && column < 128 && row >= 70 && row < 170)
                c = 0xFFE0E0E0u;
            else if (d < 0.5f && column >= 128 && row >= 70 && row < 110 && column < 128 + (110 - row))
                c = 0xFFC03030u;
            p.pixels[size_t(row) * size_t(p.width) + size_t(column)] = c;
        }
    return p;
}

ScenePicture DrawMenuPicture(const char* name)
{
    // The loading picture behind the 960 x 640 frame: a dusk gradient over a dark ground band.
    ScenePicture p{name, 960, 640, {}};
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int row = 0; row < p.height; ++row) {
        const float t = float(row) / float(p.height - 1);
        // Dividing by 0.7 stretches the sky part to a full 0..1 blend; the ground starts at row
        // 448 of 640.
        const uint32_t c = t < 0.7f ? Argb(1.0f, Mix(0.10f, 0.55f, t / 0.7f), Mix(0.16f, 0.38f, t / 0.7f),
                                           Mix(0.34f, 0.30f, t / 0.7f))
                                    : Argb(1.0f, 0.12f, 0.14f, 0.10f);
        for (int column = 0; column < p.width; ++column)
            p.pixels[size_t(row) * size_t(p.width) + size_t(column)] = c;
    }
    return p;
}

bool WriteSceneTextures(const std::string& folder, std::string* error)
{
    std::vector<ScenePicture> pictures = DrawSkyFaces("Demo/Sky", -0.4f, 0.8f, -0.45f);
    for (ScenePicture& face : DrawSkyFaces("Common/Calm", 0.5f, 0.7f, 0.5f))
        pictures.push_back(std::move(face));
    pictures.push_back(DrawSplash("Common/at"));
    pictures.push_back(DrawMenuPicture("Common/MenuPic"));
    pictures.push_back(DrawSmokeSheet("Effects/Textures/SmokeSheet"));
    // Stops at the first picture that cannot be written; those before it stay on disk.
    for (const ScenePicture& p : pictures)
        if (!WritePngPicture(folder, p.name, p.pixels, p.width, p.height, error))
            return false;
    return true;
}
