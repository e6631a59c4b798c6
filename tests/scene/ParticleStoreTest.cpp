// Sprite and streak stores on the null back end: capacity, sort order, flat and billboard
// corners, the texel inset, lit normals, end-on streaks, and what one draw sends.
#include "scene/ParticleStore.h"

#include "render/DynamicVertexBuffer.h"
#include "render/Image.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/NodeTags.h"
#include "render/RenderTestSupport.h"
#include "render/TextureTable.h"
#include "render/VertexPacking.h"
#include "scene/Camera.h"
#include "scene/SceneHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Slot 0 "Default" (unlit), 1 "DefaultWithNormals" (lit), 2 a textured sprite material,
// 3 an alpha-tested blending one.
std::vector<std::unique_ptr<Material>> g_table;

// Index 0, negative indexes and those past the end all give slot 0, so the result is null only
// while the table is empty.
Material* TableMaterial(int32_t index)
{
    if (g_table.empty())
        return nullptr;
    return index >= 1 && size_t(index) < g_table.size() ? g_table[size_t(index)].get() : g_table[0].get();
}

// An unknown name gives 0, the index of "Default", so a caller cannot tell the two apart.
int32_t TableBuiltIn(const char* name)
{
    for (size_t i = 0; i < g_table.size(); ++i)
        if (g_table[i]->name.EqualsNoCase(EngineString::FromText(name)))
            return int32_t(i);
    return 0;
}

// Runs the stores on the render test engine, with the small table above behind the material hooks.
// InstallTable is separate from SetUp so that the GL fixture can start its device in its own way
// and still use the same materials.
class ParticleStoreTest : public RenderEngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        InstallTable();
    }
    // The order of these entries is their index, and the tests use the numbers directly, so a new
    // material belongs at the end.
    void InstallTable()
    {
        g_table.push_back(std::make_unique<Material>("Default", 0, LightingUnlit, 0, 0));
        g_table.push_back(std::make_unique<Material>("DefaultWithNormals", 0, LightingLambert, 0, 0));
        g_table.push_back(std::make_unique<Material>("Smoke", 0, LightingUnlit, 1, 0));
        g_table.push_back(std::make_unique<Material>("Sparks", 0, LightingUnlit, 1, 3));
        // A reference unlike the 254 seen with "Smoke" lets the draw test tell that the material's
        // own value was used.
        g_table[3]->alphaRef = 100;
        ParticleMaterialHooks hooks;
        hooks.materialAt = &TableMaterial;
        hooks.builtInMaterial = &TableBuiltIn;
        SetParticleMaterialHooks(hooks);
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, 64, 48}, 0.0f, 1.0f, 100.0f);
    }
    void TearDown() override
    {
        // The hooks go first, so no store can ask for a material after the table has been emptied.
        SetParticleMaterialHooks(ParticleMaterialHooks());
        g_table.clear();
        camera.reset();
        RenderEngineTest::TearDown();
    }

    // Each particle is written as two triangles with no shared vertices, so six per particle:
    // particle n starts at vertex 6n. The vertices go to plain memory, so no vertex buffer or draw
    // is involved.
    std::vector<ParticleVertex> Quads(ParticleSystem& store)
    {
        std::vector<ParticleVertex> out(size_t(store.Count()) * 6);
        EXPECT_EQ(store.WriteQuads(*camera, out.data()), store.Count() * 6);
        return out;
    }
    std::vector<ParticleVertex> Quads(ParticleBuffer& store)
    {
        std::vector<ParticleVertex> out(size_t(store.Count()) * 6);
        EXPECT_EQ(store.WriteQuads(*camera, out.data()), store.Count() * 6);
        return out;
    }

    std::unique_ptr<SkyCamera> camera;
};

void ExpectAt(const ParticleVertex& v, const Vec3& p, const char* what)
{
    EXPECT_NEAR(v.x, p.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, p.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, p.z, 1e-5f) << what;
}

} // namespace

TEST_F(ParticleStoreTest, StoresStartWithTheirBuiltInMaterialsAndDropAddsPastCapacity)
{
    ParticleSystem sprites;
    ParticleBuffer streaks;
    // Each store picks its material through the hooks when it is made: the sprite store takes the
    // lit "DefaultWithNormals" in slot 1, the streak store "Default" in slot 0.
    EXPECT_EQ(sprites.GetMaterial(), 1);
    EXPECT_EQ(streaks.GetMaterial(), 0);
    sprites.Init(2, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    EXPECT_EQ(sprites.AddParticle(Vec3()), 1);
    EXPECT_EQ(sprites.AddSpriteFullRect(Vec3(), ColourWhite, 1.0f, 0.0f), 1);
    // A full store answers 0 and keeps what it has; it neither grows nor replaces an older
    // particle.
    EXPECT_EQ(sprites.AddSpriteFullRect(Vec3(), ColourWhite, 1.0f, 0.0f), 0);
    EXPECT_EQ(sprites.Count(), 2);
    streaks.Allocate(1, 3, 1.0f);
    EXPECT_EQ(streaks.AddParticle(StreakEnd(), StreakEnd()), 1);
    EXPECT_EQ(streaks.AddParticle(StreakEnd(), StreakEnd()), 0);
    // A negative capacity holds nothing.
    sprites.Init(-5, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    EXPECT_EQ(sprites.AddParticle(Vec3()), 0);
    // A destroyed store holds nothing until it is sized again.
    sprites.Init(2, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    sprites.AddParticle(Vec3());
    sprites.Destroy();
    streaks.Destroy();
    EXPECT_EQ(sprites.Count(), 0);
    EXPECT_EQ(sprites.Capacity(), 0);
    EXPECT_EQ(sprites.AddParticle(Vec3()), 0);
    EXPECT_EQ(streaks.Capacity(), 0);
    EXPECT_EQ(streaks.AddParticle(StreakEnd(), StreakEnd()), 0);
    EXPECT_EQ(sprites.VertexBuffer(), nullptr);
}

TEST_F(ParticleStoreTest, SortedSpritesAreWrittenFarthestFirst)
{
    ParticleSystem store;
    store.Init(3, 1.0f, 1.0f, ColourWhite, 0, 1.0f);
    store.SetSort(1);
    for (float z : {5.0f, 20.0f, 10.0f})
        store.AddParticle(Vec3(0.0f, 0.0f, z));
    // The camera is at the origin looking along +Z, so z is the distance. Added as 5, 20, 10, the
    // sprites come out as 20, 10, 5, the order that blending needs, and their first vertices are
    // 0, 6 and 12.
    const std::vector<ParticleVertex> v = Quads(store);
    EXPECT_FLOAT_EQ(v[0].z, 20.0f);
    EXPECT_FLOAT_EQ(v[6].z, 10.0f);
    EXPECT_FLOAT_EQ(v[12].z, 5.0f);
}

TEST_F(ParticleStoreTest, BillboardsFaceTheCameraAndFlatSpritesLieInThePlane)
{
    // The camera looks along +Z from the origin: right X, up Y.
    ParticleSystem store;
    store.Init(2, 1.0f, 1.0f, ColourWhite, 0, 1.0f);
    // The size is the full width, so a sprite 2 wide at (1, 2) covers x from 0 to 2 and y from 1
    // to 3.
    store.AddSpriteFullRect(Vec3(1.0f, 2.0f, 9.0f), 0xFF102030u, 2.0f, 0.0f);
    std::vector<ParticleVertex> v = Quads(store);
    // Triangles (top-left, top-right, bottom-right) and (top-left, bottom-right, bottom-left).
    ExpectAt(v[0], Vec3(0.0f, 3.0f, 9.0f), "top-left");
    ExpectAt(v[1], Vec3(2.0f, 3.0f, 9.0f), "top-right");
    ExpectAt(v[2], Vec3(2.0f, 1.0f, 9.0f), "bottom-right");
    ExpectAt(v[3], Vec3(0.0f, 3.0f, 9.0f), "top-left again");
    ExpectAt(v[5], Vec3(0.0f, 1.0f, 9.0f), "bottom-left");
    EXPECT_EQ(v[4].colour, 0xFF102030u);

    // A spin of 90 degrees about the view axis turns right onto up.
    store.Clear();
    store.AddSpriteFullRect(Vec3(0.0f, 0.0f, 9.0f), ColourWhite, 2.0f, 90.0f);
    v = Quads(store);
    // Without the spin this corner would be at (1, 1). A quarter turn from right towards up takes
    // it to (-1, 1).
    ExpectAt(v[1], Vec3(-1.0f, 1.0f, 9.0f), "spun top-right");

    // Flat, width 2, turned 90 degrees about Y: from -1 to +1 along world Z.
    ParticleSystem flat;
    flat.Init(1, 1.0f, 1.0f, ColourWhite, 0, 1.0f);
    // A flat sprite ignores the camera and lies in the XZ plane, so its four corners keep the y of
    // its centre, here 1.
    flat.SetFlat(1);
    flat.AddSpriteFullRect(Vec3(3.0f, 1.0f, 4.0f), ColourWhite, 2.0f, 90.0f);
    v = Quads(flat);
    ExpectAt(v[0], Vec3(4.0f, 1.0f, 5.0f), "flat top-left");
    ExpectAt(v[1], Vec3(4.0f, 1.0f, 3.0f), "flat top-right");
    ExpectAt(v[2], Vec3(2.0f, 1.0f, 3.0f), "flat bottom-right");
    ExpectAt(v[5], Vec3(2.0f, 1.0f, 5.0f), "flat bottom-left");
}

TEST_F(ParticleStoreTest, TextureRectanglesAreInsetByThreeQuartersOfATexel)
{
    const int texture = CreateTextureFromImage(Image(256, 4, "Smoke"), 0);
    ASSERT_NE(texture, 0);
    ASSERT_EQ(GetTextureWidth(texture), 256);
    g_table[2]->textures[0] = texture;
    ParticleSystem store;
    store.Init(1, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    const float rect[4] = {0.5f, 0.0f, 1.0f, 0.5f};
    store.AddSprite(Vec3(), rect, ColourWhite, 1.0f, 0.0f);
    const std::vector<ParticleVertex> v = Quads(store);
    // Texture words hold trunc(c x 4095); 0.75 / 256 of 4095 is just under 12.
    EXPECT_EQ(v[0].uv0 & 0xFFFF, 2059u); // left: 0.5 + 0.75 / 256
    EXPECT_EQ(v[1].uv0 & 0xFFFF, 4083u); // right: 1 - 0.75 / 256
    // The inset from the top is the same 11.997 as from the left, so it comes from the width of
    // 256 on both axes. Three quarters of a texel of the height of 4 would be about 768.
    EXPECT_EQ(v[0].uv0 >> 16, 11u);      // top
    EXPECT_EQ(v[2].uv0 >> 16, 2035u);    // bottom
    EXPECT_EQ(v[0].uv1, v[0].uv0);
    // Without a texture nothing is taken off.
    g_table[2]->textures[0] = 0;
    // The same sprite is written again with no texture: 0.5 x 4095 = 2047.5 is cut to 2047.
    EXPECT_EQ(Quads(store)[0].uv0 & 0xFFFF, 2047u);
}

TEST_F(ParticleStoreTest, LitSpritesFaceTheCameraUnlitOnesShareOneNormal)
{
    ParticleSystem store;
    store.Init(1, 1.0f, 1.0f, ColourWhite, 1, 1.0f); // lit
    store.AddParticle(Vec3(5.0f, 0.0f, 0.0f));
    Vec3 n = UnpackNormal(Quads(store)[0].normal);
    // The sprite is at x = 5 and the camera at the origin, so the way to the camera is -X. Packed
    // normals lose some precision, hence the wide tolerance.
    EXPECT_NEAR(n.x, -1.0f, 0.01f);
    EXPECT_NEAR(n.z, 0.0f, 0.01f);
    Vec3 t = UnpackNormal(Quads(store)[0].tangent);
    EXPECT_NEAR(t.x, -1.0f, 0.01f);
    // The material is read when the quads are written, so the change shows without adding the
    // particle again. The normal is now -Z wherever the sprite is.
    store.SetMaterial(0); // unlit
    n = UnpackNormal(Quads(store)[0].normal);
    EXPECT_NEAR(n.z, -1.0f, 0.01f);
}

TEST_F(ParticleStoreTest, StreaksSpanTheirEndsAcrossTheView)
{
    ParticleBuffer store;
    store.Allocate(3, 0, 1.0f);
    // The last value is half the width: the tail reaches 0.5 to either side of its point and the
    // head 1.0.
    StreakEnd tail{Vec3(0.0f, 0.0f, 5.0f), 0xFF000001u, 0.5f};
    StreakEnd head{Vec3(2.0f, 0.0f, 5.0f), 0xFF000002u, 1.0f};
    store.AddParticle(head, tail);
    // Seen end-on, and with its head on its tail: every vertex falls on an end point.
    store.AddParticle(StreakEnd{Vec3(0.0f, 0.0f, 8.0f), 0, 1.0f}, StreakEnd{Vec3(0.0f, 0.0f, 5.0f), 0, 1.0f});
    store.AddParticle(StreakEnd{Vec3(1.0f, 1.0f, 1.0f), 0, 1.0f}, StreakEnd{Vec3(1.0f, 1.0f, 1.0f), 0, 1.0f});
    const std::vector<ParticleVertex> v = Quads(store);
    // Side = axis x forward = X x Z = -Y.
    ExpectAt(v[0], Vec3(0.0f, 0.5f, 5.0f), "tail - t");
    ExpectAt(v[1], Vec3(2.0f, -1.0f, 5.0f), "head + s");
    ExpectAt(v[2], Vec3(0.0f, -0.5f, 5.0f), "tail + t");
    ExpectAt(v[4], Vec3(2.0f, 1.0f, 5.0f), "head - s");
    EXPECT_EQ(v[0].colour, 0xFF000001u);
    EXPECT_EQ(v[1].colour, 0xFF000002u);
    // The second texture coordinate runs from 0 at the head to 1 at the tail, while both vertices
    // on this side share 0 for the first.
    EXPECT_EQ(v[0].uv0, PackUv16(0.0f, 1.0f));
    EXPECT_EQ(v[4].uv0, PackUv16(0.0f, 0.0f));
    for (int i = 6; i < 18; ++i) {
        EXPECT_TRUE(std::isfinite(v[size_t(i)].x) && std::isfinite(v[size_t(i)].y)) << i;
        // Within each group of six, vertices 1, 4 and 5 belong to the head and 0, 2 and 3 to the
        // tail.
        const bool headVertex = (i % 6) == 1 || (i % 6) == 4 || (i % 6) == 5;
        const Vec3 end =
            i < 12 ? (headVertex ? Vec3(0.0f, 0.0f, 8.0f) : Vec3(0.0f, 0.0f, 5.0f)) : Vec3(1.0f, 1.0f, 1.0f);
        ExpectAt(v[size_t(i)], end, "degenerate streak");
    }
}

TEST_F(ParticleStoreTest, AnEmptyStoreNeitherMakesNorLocksABuffer)
{
    ParticleSystem sprites;
    sprites.Init(4, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    ParticleBuffer streaks;
    streaks.Allocate(4, 3, 1.0f);
    // Calls made while setting up are dropped, so the count below covers the two draws alone. One
    // store is drawn in the normal pass and one in the depth pass, and both must return before
    // they make a buffer.
    Calls().Clear();
    sprites.Draw(camera.get(), 0);
    streaks.Draw(camera.get(), 1);
    EXPECT_EQ(sprites.VertexBuffer(), nullptr);
    EXPECT_EQ(streaks.VertexBuffer(), nullptr);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);
    EXPECT_EQ(registry->draws, 0);
}

TEST_F(ParticleStoreTest, OneDrawPerPassFromTheStoresOwnBufferEveryFrame)
{
    ParticleSystem sprites;
    sprites.Init(3, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    ParticleBuffer streaks;
    streaks.Allocate(2, 3, 1.0f);
    for (int frame = 0; frame < 3; ++frame) {
        // The stores are full every frame, so each build needs the whole buffer.
        sprites.Clear();
        streaks.Clear();
        for (int i = 0; i < 3; ++i)
            sprites.AddParticle(Vec3(float(i), 0.0f, 5.0f));
        streaks.AddParticle(StreakEnd{Vec3(1.0f, 0.0f, 5.0f), 0, 1.0f}, StreakEnd{Vec3(), 0, 1.0f});
        streaks.AddParticle(StreakEnd{Vec3(1.0f, 1.0f, 5.0f), 0, 1.0f}, StreakEnd{Vec3(), 0, 1.0f});

        Calls().Clear();
        // The registry's count runs on through the test, so each frame compares with the value
        // just before its draw.
        const int before = registry->draws;
        sprites.Draw(camera.get(), 0);
        std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
        ASSERT_EQ(draws.size(), 1u) << frame;
        EXPECT_EQ(draws[0].a, uint32_t(GPUPT_TRIANGLELIST));
        // This is a count of triangles: 3 sprites x 2. The two streaks below give 4 in the same
        // way.
        EXPECT_EQ(draws[0].b, 6u);
        EXPECT_EQ(registry->draws, before + 1);
        // Culling is off because a sprite or streak can turn either side to the camera.
        EXPECT_EQ(Device().CachedRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_NONE));
        EXPECT_EQ(Device().CachedRenderState(GPURS_ALPHAREF), 254u);
        // 15 lets all four colour channels through; the 7 expected for the blending material
        // leaves out the alpha bit, 8.
        EXPECT_EQ(Device().CachedRenderState(GPURS_COLORWRITEENABLE), 15u);
        ASSERT_NE(sprites.VertexBuffer(), nullptr);
        EXPECT_TRUE(sprites.VertexBuffer()->Registered());

        Calls().Clear();
        streaks.Draw(camera.get(), 0);
        draws = Calls().LogOf(Sent::Draw);
        ASSERT_EQ(draws.size(), 1u) << frame;
        EXPECT_EQ(draws[0].b, 4u);
        EXPECT_EQ(Device().CachedRenderState(GPURS_ALPHAREF), 100u) << "the material's own reference";
        EXPECT_EQ(Device().CachedRenderState(GPURS_COLORWRITEENABLE), 7u) << "blending writes no alpha";

        // The depth pass draws without the registry.
        Calls().Clear();
        const int materialDraws = registry->draws;
        sprites.Draw(camera.get(), 1);
        EXPECT_EQ(Calls().Count(Sent::Draw), 1u);
        // The depth pass still sends its own draw, but the registry's count must stay where the
        // material pass left it.
        EXPECT_EQ(registry->draws, materialDraws);
    }
}

// With the start-up hooks the stores take the engine's material table and draw a material's
// node through the engine's effect registry: its vertex and pixel shaders are bound before the
// draw.
TEST_F(ParticleStoreTest, SceneHooksDrawTableMaterialsThroughTheEffectRegistry)
{
    // This replaces the hooks that SetUp installed. It has to come before the two stores are made,
    // because they look up their default materials at that moment.
    InstallSceneHooks();
    engine->Parts().effects = engineRegistry_; // TearDown sets it aside again
    ParticleSystem sprites;
    ParticleBuffer streaks;
    EXPECT_EQ(sprites.GetMaterial(), DefaultWithNormalsMaterialId());
    EXPECT_EQ(streaks.GetMaterial(), DefaultMaterialId());
    ASSERT_NE(ParticleMaterial(1 << 30), nullptr) << "an index outside the table gives the first material";
    EXPECT_TRUE(ParticleMaterial(1 << 30)->name.EqualsNoCase(EngineString::FromText("Default")));

    const int smoke = NewMaterial("Smoke", NodeTexture, LightingUnlit, 1, 1);
    ASSERT_NE(smoke, 0);
    EXPECT_EQ(ParticleMaterial(smoke), GetMaterial(smoke));
    sprites.Init(2, 1.0f, 1.0f, ColourWhite, smoke, 1.0f);
    sprites.AddParticle(Vec3(0.0f, 0.0f, 5.0f));
    streaks.Allocate(1, 0, 1.0f);
    streaks.AddParticle(StreakEnd{Vec3(1.0f, 0.0f, 5.0f), 0, 1.0f}, StreakEnd{Vec3(), 0, 1.0f});
    // The unary plus turns each lambda into a plain function pointer. Two lambdas never share a
    // type, and the braced list needs one type for both entries.
    for (auto draw : {+[](ParticleSystem&s, ParticleBuffer&, const Camera*c) { s.Draw(c, 0); },
                      +[](ParticleSystem&, ParticleBuffer&b, const Camera*c) { b.Draw(c, 0); }}) {
        Calls().Clear();
        draw(sprites, streaks, camera.get());
        const std::vector<SentCall> log = Calls().Log();
        // A call with a zero argument clears the shader, so only a call that sets a real one
        // counts as bound.
        auto bound = [&](Sent what) {
            return std::any_of(log.begin(), log.end(),
                               [&](const SentCall& c) { return c.what == what && c.a; });
        };
        EXPECT_TRUE(bound(Sent::VertexShader));
        EXPECT_TRUE(bound(Sent::PixelShader));
        ASSERT_EQ(Calls().Count(Sent::Draw), 1u);
        EXPECT_EQ(Calls().Log().back().what, Sent::Draw) << "the shaders come before the draw";
    }
    // The fixture's own registry must stay unused, which shows that the draws went through the
    // engine's.
    EXPECT_EQ(registry->draws, 0);
}

namespace {

constexpr int kGlWidth = 64;
constexpr int kGlHeight = 48;

// The stores drawn by GL with identity projection and model matrices, so positions are clip
// coordinates, and a registry that binds a white pixel shader.
class ParticleStoreGlTest : public ParticleStoreTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it has
        // to cope with a table and camera that were never made.
        if (!GlTestDeviceAvailable())
            GTEST_SKIP() << "no GL 4.5 context";
        // The flag is read when the device is made, so it must be set before Start.
        NextTestDevice().gl = true;
        ASSERT_TRUE(Start(1, kGlWidth, kGlHeight));
        InstallTable();
        registry->pixelShader = CompileTestPixelShader(kWhitePixelShaderText);
        ASSERT_NE(registry->pixelShader, nullptr);
        Shaders().SetMatrixConstant(IdentityMatrix(), kVsRegProj);
        Shaders().SetMatrixConstant(IdentityMatrix(), kVsRegModelToWorld);
        // The target is cleared to black, so a pixel that reads 0 was not drawn on.
        Device().Gpu()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }

    // The back-buffer pixel (0xRRGGBB) at normalised device coordinates (x right, y up).
    uint32_t At(float x, float y)
    {
        // The pixels are read back once and kept, so all drawing has to be done before the first
        // call; later draws would not show.
        if (pixels.empty())
            pixels = ReadBackBufferPixels(*Device().Gpu());
        // Row 0 is the top, so y is turned round. (-0.5, 0.5) becomes column 16, row 12. x must
        // stay below 1 and y above -1, or the index leaves the row or the image.
        const int column = int((x + 1.0f) * 0.5f * kGlWidth);
        const int row = int((1.0f - y) * 0.5f * kGlHeight);
        return pixels.at(size_t(row) * kGlWidth + size_t(column));
    }

    std::vector<uint32_t> pixels;
};

} // namespace

TEST_F(ParticleStoreGlTest, SpritesAndStreaksLightTheirPixels)
{
    ParticleSystem sprites;
    sprites.Init(4, 1.0f, 1.0f, ColourWhite, 2, 1.0f);
    // A width of 0.4 covers x from -0.7 to -0.3 and y from 0.3 to 0.7. The probe at (-0.62, 0.38)
    // is just inside the lower left corner, and the one at (-0.8, 0.5) is outside.
    sprites.AddSpriteFullRect(Vec3(-0.5f, 0.5f, 0.5f), ColourWhite, 0.4f, 0.0f);
    ParticleBuffer streaks;
    streaks.Allocate(2, 0, 1.0f);
    // Along X, 0.2 wide across the view.
    streaks.AddParticle(StreakEnd{Vec3(0.8f, -0.6f, 0.5f), ColourWhite, 0.1f},
                        StreakEnd{Vec3(0.3f, -0.6f, 0.5f), ColourWhite, 0.1f});
    // End-on: nothing.
    streaks.AddParticle(StreakEnd{Vec3(0.5f, 0.5f, 0.9f), ColourWhite, 0.3f},
                        StreakEnd{Vec3(0.5f, 0.5f, 0.2f), ColourWhite, 0.3f});
    sprites.Draw(camera.get(), 0);
    streaks.Draw(camera.get(), 0);
    EXPECT_EQ(At(-0.5f, 0.5f), 0xFFFFFFu);
    EXPECT_EQ(At(-0.62f, 0.38f), 0xFFFFFFu);
    EXPECT_EQ(At(-0.5f, 0.0f), 0u);
    EXPECT_EQ(At(-0.8f, 0.5f), 0u);
    EXPECT_EQ(At(0.55f, -0.6f), 0xFFFFFFu);
    EXPECT_EQ(At(0.55f, -0.3f), 0u);
    // This is where the end-on streak sits. Its quad has no area, so the pixel must stay black
    // although the streak's half width is 0.3.
    EXPECT_EQ(At(0.5f, 0.5f), 0u);
    EXPECT_EQ(At(0.0f, 0.0f), 0u);
}
