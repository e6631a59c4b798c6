// The material table and the ".MTL" reader, over hand-written byte tables (each test spells its
// file field by field in file order) and a scratch data folder, on the null GPU device.
#include "render/MaterialTable.h"

#include "../core/DataTestSupport.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/Material.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Little-endian bytes in the order they are appended.
struct Bytes
{
    // Open to the tests, which splice records together and flip single bytes in it.
    std::vector<uint8_t> b;
    // Keeps the low eight bits, so negative values are stored in two's complement. Returning the
    // object lets a record be written as one chain, whose calls run left to right.
    Bytes& u8(int v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    Bytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // A length byte and then the characters, with no terminator. An empty string is a single zero
    // byte, and the length must fit in 255.
    Bytes& str(const char* s)
    {
        u8(int(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            u8(*p);
        return *this;
    }
    // Always eight bytes: "FUR" is followed by five zeros, and a longer tag would be cut.
    Bytes& tag(const char* s)
    {
        for (int i = 0; i < 8; ++i)
            u8(i < int(std::strlen(s)) ? s[i] : 0);
        return *this;
    }
    Bytes& zeros(int n)
    {
        for (int i = 0; i < n; ++i)
            u8(0);
        return *this;
    }
    // Four layers of four floats. The first component grows by one per layer, so colours(0.0f)
    // gives layer 2 a red of 2.0 and a mix-up of layers shows.
    Bytes& colours(float first)
    {
        for (int layer = 0; layer < 4; ++layer)
            f32(first + layer).f32(0.25f).f32(0.5f).f32(1.0f);
        return *this;
    }
};

// Version 12: model byte, flags, legacy string, ignored string, 4 texture names, bump, the
// 7..14 string, the pre-29 string, colours, 4 address modes, u16 alpha + signed blend, ambient,
// 4 skipped, power, intensity, 20 skipped, 4 skipped (no Cook or fur values yet).
Bytes Version12(int model, const char* legacy, int legacyModel)
{
    Bytes f;
    f.u8(12).u8(model).u16(0x0088).str(legacy);
    // The model word exists in the file only behind a non-empty legacy string. Writing it after an
    // empty one would shift the fields that follow.
    if (*legacy)
        f.u16(legacyModel);
    f.str("").str("").str("").str("").str("").str("").str("").str("");
    f.colours(0.0f).u8(3).u8(2).u8(1).u8(4);
    f.u16(1).u8(3);
    // 0xDEADBEEF fills the four skipped bytes. It would show up in a colour if the reader took
    // them for one.
    f.u32(0xFF102030).u32(0xDEADBEEF).f32(7.0f).f32(0.75f).zeros(20);
    f.zeros(4);
    return f;
}

// Version 29, the current layout.
Bytes Version29(const char* tag, int model)
{
    Bytes f;
    // The tag sits between the model byte and the flags, a field that version 12 does not have.
    f.u8(29).u8(model).tag(tag).u16(0x2201);
    for (int i = 0; i < 6; ++i)
        f.str("");
    f.str("").str("");                     // bump map, fur texture
    f.colours(0.0f);                       //
    f.u8(3).u8(1).u8(2).u8(4).u8(0).u8(1); // address modes
    // Stored as the 32-bit pattern 0xFFFFFFF9, which the reader must take as signed to get -7
    // back.
    f.f32(2.5f).u32(uint32_t(-7));         // sortDepthBias, sortOrder
    f.u8(1).u8(3).u8(2).u8(100);           // alpha, blend, cull, alphaRef
    f.u32(0xFF010203).u32(0xFF040506).u32(0xFF070809);
    f.f32(12.0f).f32(0.4f);                         // power, intensity
    f.f32(0.7f).f32(0.1f).f32(0.6f);                // reflectance, roughness, scale
    // -3 becomes the byte 0xFD; a reader that took it as unsigned would report 253 layers.
    f.u8(uint8_t(int8_t(-3))).f32(0.05f).f32(2.0f); // fur
    f.f32(11.0f).f32(12.0f);                        // reserved floats 1 and 2
    f.u8(1).u8(2).u8(3).f32(13.0f);                 // reserved bytes, float 3
    return f;
}

// Starts at 1 because GetMaterial(0) answers with Default, which would then be counted twice. A
// fresh table gives 4, the built-in materials.
int Count()
{
    int n = 0;
    for (int id = 1; id < MaterialTableSize(); ++id)
        n += GetMaterial(id) != nullptr;
    return n;
}

// Ignores the config and returns a new engine, which the fixture deletes in TearDown.
Engine* MakeTestEngine(const AppConfig&)
{
    return new HeadlessEngine();
}

// Gives each test a fresh engine, device, texture table and material table over an empty scratch
// folder. The device, the data root and the tables are reached through free functions, so SetUp
// and TearDown must stay paired.
class MaterialTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device is handed over before InitTextures, and the engine with its table size exists
        // before InitMaterials. The materials come last because they refer to textures by id.
        device_ = CreateNullGpuDevice();
        SetTextureDevice(device_);
        steps_.createRoot = &MakeTestEngine;
        steps_.purge.materials = &PurgeMaterials;
        steps_.purge.textures = &PurgeTextures;
        AppConfig config;
        config.title = "MaterialTest";
        config.materialTableSize = TableSize();
        engine_ = CreateEngine(config, steps_);
        ASSERT_NE(engine_, nullptr);
        // With no archive list and the scratch folder as root, the files a test writes are the
        // ones its loads can find.
        SetActiveArchiveList(nullptr);
        SetDataRoot(folder_.Root());
        InitTextures();
        ASSERT_EQ(InitMaterials(), 1);
    }
    void TearDown() override
    {
        // Materials go before the textures they name, and the device is deleted after the texture
        // code has let go of it. Google Test also runs this when SetUp stops at an assertion, and
        // the null initial pointers keep the deletes valid then.
        ShutdownMaterials();
        ShutdownTextures();
        delete engine_;
        SetTextureDevice(nullptr);
        delete device_;
    }
    // 0 asks for the default size, which the first test expects to be 1024. The call comes from
    // SetUp, not from a constructor, so an override in a derived fixture takes effect.
    virtual int TableSize() { return 0; }

    // The name becomes the material's name, and its folder is where textures are looked for when
    // their own path finds nothing.
    int Parse(const Bytes& f, const char* name = "Test/Mat") { return ParseMaterialFile(f.b, name); }

    datatest::ScratchFolder folder_;
    EngineSteps steps_;
    GpuDevice* device_ = nullptr;
    Engine* engine_ = nullptr;
};

TEST_F(MaterialTableTest, BuiltInsTakeTheFirstIdsAndOutOfRangeIdsGiveDefault)
{
    // The table size counts position 0, so the valid ids of the default table run from 1 to 1023.
    EXPECT_EQ(MaterialTableSize(), 1024);
    const char* names[] = {"Default", "DefaultWithNormals", "$$$NullMat", "$$$DebugMat"};
    for (int id = 1; id <= 4; ++id) {
        ASSERT_NE(GetMaterial(id), nullptr);
        EXPECT_EQ(GetMaterial(id)->name.ToBytes(), names[id - 1]);
        EXPECT_EQ(GetMaterial(id)->id, id);
        EXPECT_EQ(GetMaterial(id)->group, 0);
    }
    EXPECT_EQ(GetMaterial(2)->lightingModel, 1);
    EXPECT_FLOAT_EQ(GetMaterial(1)->colours[0].r, 192 / 255.0f);
    EXPECT_EQ(NullMaterial()->alphaMode, 2);
    EXPECT_EQ(NullMaterial()->blendMode, 3);
    EXPECT_FLOAT_EQ(NullMaterial()->colours[0].a, 192 / 255.0f);
    EXPECT_EQ(DebugMaterial()->nodeIndex, 1);
    EXPECT_EQ(GetTextureWidth(DebugMaterial()->textures[0]), 1024);
    EXPECT_EQ(DefaultMaterialId(), 1);
    EXPECT_EQ(DefaultWithNormalsMaterialId(), 2);

    // Ids outside the table fall back to Default, while 5, a valid but unused id, gives null.
    // Callers have to be ready for both answers.
    EXPECT_EQ(GetMaterial(0), GetMaterial(1));
    EXPECT_EQ(GetMaterial(1024), GetMaterial(1));
    EXPECT_EQ(GetMaterial(-5), GetMaterial(1));
    EXPECT_EQ(GetMaterial(5), nullptr);
    // Deletion has no such fallback: ids 0 and 1024 are ignored and Default survives, as the count
    // of 4 shows.
    DeleteMaterial(0);
    DeleteMaterial(1024);
    EXPECT_EQ(Count(), 4);
}

// Six positions, of which the four built-ins leave a single free id, 5.
class SmallMaterialTableTest : public MaterialTableTest
{
    int TableSize() override { return 6; }
};

TEST_F(SmallMaterialTableTest, AFullTableGivesIdZeroAndKeepsNothing)
{
    EXPECT_EQ(NewMaterial("a", 0, 0, 0, 0), 5);
    // Ids 1..5 of six positions: the last position is never used.
    EXPECT_EQ(NewMaterial("b", 0, 0, 0, 0), 0);
    // A well-formed file is refused as well when there is no free id to give it.
    EXPECT_EQ(Parse(Version29("TEXTURE", 1)), 0);
    // A clone that fails for lack of room must not use up a number of the clone counter.
    int before = MaterialCloneCount();
    EXPECT_EQ(CloneMaterialByIndex(5), 0);
    EXPECT_EQ(MaterialCloneCount(), before);
    // Built-in materials can be deleted like others. The freed id 3 is then the one handed out
    // next.
    DeleteMaterial(3);
    EXPECT_EQ(NullMaterial(), nullptr);
    EXPECT_EQ(NewMaterial("c", 0, 0, 0, 0), 3);
}

TEST_F(MaterialTableTest, Version12ConvertsTheModelOrTakesTheLegacyOverride)
{
    // A refused file gives id 0, which GetMaterial answers with Default. It is therefore the name
    // and field checks, more than the null check, that show the file was read.
    Material* m = GetMaterial(Parse(Version12(9, "", 0)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name.ToBytes(), "Test/Mat");
    EXPECT_EQ(m->lightingModel, LightingCookTorrance);
    EXPECT_EQ(m->nodeIndex, 0);
    EXPECT_EQ(m->flags, 0x0088u);
    // Version 12 has no sort order, cull mode or alpha reference, so the values 1000, 3 and 255
    // are the reader's defaults. The same goes for the diffuse and specular colours and the Cook
    // and fur values below.
    EXPECT_EQ(m->sortOrder, 1000);
    EXPECT_EQ(m->cullMode, 3);
    EXPECT_EQ(m->alphaMode, 1);
    EXPECT_EQ(m->blendMode, 3);
    EXPECT_EQ(m->alphaRef, 255);
    EXPECT_EQ(m->ambientColour, 0xFF102030u);
    EXPECT_EQ(m->diffuseColour, ArgbFromRgb(240, 240, 240));
    EXPECT_EQ(m->specularColour, ColourWhite);
    EXPECT_FLOAT_EQ(m->specularPower, 7.0f);
    EXPECT_FLOAT_EQ(m->specularIntensity, 0.75f);
    EXPECT_FLOAT_EQ(m->cookReflectance, 0.9f);
    EXPECT_FLOAT_EQ(m->cookRoughness, 0.3f);
    EXPECT_FLOAT_EQ(m->cookScale, 0.6f);
    EXPECT_EQ(m->furLayers, 16);
    EXPECT_EQ(m->addressModes[0], 3);
    EXPECT_EQ(m->addressModes[3], 4);
    EXPECT_FLOAT_EQ(m->colours[2].r, 2.0f);

    // The word behind the non-empty legacy string wins: the model is 4 and not the 3 that model
    // byte 9 converts to.
    Material* legacy = GetMaterial(Parse(Version12(9, "x", 4)));
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->lightingModel, 4);

    // Old numbering: 2 was a second Lambert, 3 and 8 Blinn.
    const int converted[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {8, 2}, {9, 3}, {5, 5}, {77, 77}};
    // Pairs of stored and expected model. Numbers without a conversion, such as 5 and 77, come
    // through unchanged.
    for (auto& c : converted)
        EXPECT_EQ(GetMaterial(Parse(Version12(c[0], "", 0)))->lightingModel, c[1]) << c[0];
}

// Compares against the values Version29 writes, so the two must be changed together. Neighbouring
// fields mostly differ in value, which makes a swapped or shifted read visible.
TEST_F(MaterialTableTest, Version29ReadsEveryField)
{
    Material* m = GetMaterial(Parse(Version29("TEXTURE", 2)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nodeIndex, 1);
    EXPECT_EQ(m->lightingModel, 2);
    EXPECT_EQ(m->flags, 0x2201u);
    const int modes[6] = {3, 1, 2, 4, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->addressModes[i], modes[i]);
    EXPECT_FLOAT_EQ(m->sortDepthBias, 2.5f);
    EXPECT_EQ(m->sortOrder, -7);
    EXPECT_EQ(m->alphaMode, 1);
    EXPECT_EQ(m->blendMode, 3);
    EXPECT_EQ(m->cullMode, 2);
    EXPECT_EQ(m->alphaRef, 100);
    EXPECT_EQ(m->ambientColour, 0xFF010203u);
    EXPECT_EQ(m->diffuseColour, 0xFF040506u);
    EXPECT_EQ(m->specularColour, 0xFF070809u);
    EXPECT_FLOAT_EQ(m->specularPower, 12.0f);
    EXPECT_FLOAT_EQ(m->specularIntensity, 0.4f);
    EXPECT_FLOAT_EQ(m->cookReflectance, 0.7f);
    EXPECT_FLOAT_EQ(m->cookRoughness, 0.1f);
    EXPECT_FLOAT_EQ(m->cookScale, 0.6f);
    EXPECT_EQ(m->furLayers, -3);
    EXPECT_FLOAT_EQ(m->furLength, 0.05f);
    EXPECT_FLOAT_EQ(m->furScale, 2.0f);
    EXPECT_FLOAT_EQ(m->reservedFloats[0], 11.0f);
    EXPECT_FLOAT_EQ(m->reservedFloats[2], 13.0f);
    EXPECT_EQ(m->reservedBytes[2], 3);
    // Has no place in the file; the reader leaves the starting value of 1.
    EXPECT_FLOAT_EQ(m->uvTransform[0], 1.0f);
    EXPECT_EQ(MaterialCullMode(m), 2);
    m->cullMode = 200; // as read from a damaged file: no cull change
    EXPECT_EQ(MaterialCullMode(m), 0);
    // A null material is allowed here and means no cull change.
    EXPECT_EQ(MaterialCullMode(nullptr), 0);

    // The tag table, an unknown tag, and a lighting model no shader handles (kept as read).
    const char* tags[] = {"JUSTCOL",  "TEXTURE",  "COLOURD", "MRWKLAND", "MRWK2LND",
                          "MRWKWATA", "MRWK2WAT", "TSFD",    "FUR"};
    // The position in the list is the expected node index, so the order of the tags matters.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(GetMaterial(Parse(Version29(tags[i], 1)))->nodeIndex, i) << tags[i];
    // An unknown tag does not refuse the file; the material falls back to node 0.
    EXPECT_EQ(GetMaterial(Parse(Version29("NOSUCHND", 1)))->nodeIndex, 0);
    EXPECT_EQ(GetMaterial(Parse(Version29("TEXTURE", 255)))->lightingModel, 255);
}

TEST_F(MaterialTableTest, TheWrapperIsSkippedOnlyWhenItsSizeMatches)
{
    Bytes body = Version29("FUR", 1);
    Bytes wrapped;
    // The second word must equal the whole file's length less 16. The record here has 158 bytes,
    // so the wrapped file has 166 and the word is 150.
    wrapped.u32(4).u32(uint32_t(body.b.size() + 8 - 16));
    wrapped.b.insert(wrapped.b.end(), body.b.begin(), body.b.end());
    Material* m = GetMaterial(Parse(wrapped));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nodeIndex, 8);

    // A wrong size: the eight bytes are read as the start of the record (version 4: node 0).
    wrapped.b[4] ^= 1;
    // Byte 4 is the low byte of that word, so 150 has become 151 and the wrapper is no longer
    // recognised.
    int id = Parse(wrapped);
    // Refusal and a version 4 reading are both accepted. What must not happen is node 8, which
    // would mean the wrapper was skipped after all.
    EXPECT_TRUE(id == 0 || GetMaterial(id)->nodeIndex == 0);
}

TEST_F(MaterialTableTest, ColourOrderAndTextureCountsChangeWithTheVersion)
{
    // Version 14 onwards has the fur string and fur values; 14 skips 4 bytes after ambient.
    auto file = [](int v) {
        // Each condition below marks the version where a field appears or disappears, so one
        // builder covers the layouts from 14 up. The order of the statements is the order in the
        // file.
        Bytes f;
        f.u8(v).u8(1);
        if (v >= 16)
            f.tag("TEXTURE");
        f.u16(0);
        if (v < 15)
            f.str("");
        if (v < 18)
            f.str("");
        // Four names up to version 24, seven in 25 and 26, six from 27. The address modes further
        // down follow the same count.
        int textures = v < 25 ? 4 : (v <= 26 ? 7 : 6);
        for (int i = 0; i < textures; ++i)
            f.str("");
        f.str(""); // bump
        if (v <= 14)
            f.str("");
        f.str(""); // pre-29
        f.str(""); // fur texture
        f.colours(0.0f);
        // The seventh mode gets 99, so that it stands out if it lands in another field.
        for (int i = 0; i < textures; ++i)
            f.u8(i == 6 ? 99 : 2);
        if (v >= 19)
            f.f32(0.0f).u32(5);
        // From 21 on alpha takes one byte and a cull byte follows the blend mode; before that
        // alpha takes two bytes and there is no cull mode.
        if (v >= 21)
            f.u8(0).u8(0).u8(1);
        else
            f.u16(0).u8(0);
        if (v >= 23)
            f.u8(9);
        f.u32(0xFF111111);
        // Below 20 one word follows the ambient colour: version 14 skips it and 15 takes it as the
        // specular colour. From 20 on there are two, diffuse first.
        if (v < 20)
            f.u32(0xFF222222);
        else
            f.u32(0xFF333333).u32(0xFF444444);
        f.f32(3.0f).f32(0.5f);
        if (v <= 16)
            f.zeros(20);
        f.f32(0).f32(0).f32(0).u8(4).f32(0).f32(0);
        if (v < 28)
            f.zeros(4);
        if (v >= 24)
            f.f32(0).f32(0);
        if (v >= 26)
            f.zeros(3).f32(0);
        return f;
    };
    // Versions 14 and 15 get the same 0xFF222222 after ambient. In 14 it must leave no trace, in
    // 15 it must arrive as the specular colour.
    Material* v14 = GetMaterial(Parse(file(14)));
    ASSERT_NE(v14, nullptr);
    EXPECT_EQ(v14->diffuseColour, ArgbFromRgb(240, 240, 240));
    EXPECT_EQ(v14->specularColour, ColourWhite);
    EXPECT_EQ(v14->furLayers, 4);
    Material* v15 = GetMaterial(Parse(file(15)));
    ASSERT_NE(v15, nullptr);
    EXPECT_EQ(v15->specularColour, 0xFF222222u);
    EXPECT_EQ(v15->diffuseColour, ArgbFromRgb(240, 240, 240));
    Material* v20 = GetMaterial(Parse(file(20)));
    ASSERT_NE(v20, nullptr);
    EXPECT_EQ(v20->diffuseColour, 0xFF333333u);
    EXPECT_EQ(v20->specularColour, 0xFF444444u);
    EXPECT_EQ(v20->sortOrder, 5);
    Material* v26 = GetMaterial(Parse(file(26)));
    ASSERT_NE(v26, nullptr);
    EXPECT_EQ(v26->alphaRef, 9);
    EXPECT_EQ(v26->addressModes[5], 2);
    EXPECT_FLOAT_EQ(v26->specularPower, 3.0f); // the seventh address byte is not kept
    // 200 lies beyond the current version and is still accepted, here with the same fields as
    // version 29.
    for (int v : {16, 17, 18, 19, 21, 22, 23, 24, 25, 27, 28, 29, 200})
        EXPECT_NE(Parse(file(v)), 0) << v;
}

TEST_F(MaterialTableTest, EveryTruncationIsRefusedWhole)
{
    std::vector<Bytes> files = {Version12(9, "", 0), Version12(2, "legacy", 2), Version29("TEXTURE", 3)};
    // The oldest layouts: 0 (no bump, no intensity), 1, 8 (legacy string with 10 skipped bytes).
    for (int v : {0, 1, 8}) {
        Bytes f;
        f.u8(v).u8(1);
        if (v >= 9)
            f.u16(0);
        f.str("old");
        // Versions 0 and 1 have ten skipped bytes after the legacy string, version 8 has four.
        if (v < 9)
            f.zeros(4);
        if (v < 8)
            f.zeros(6);
        // The legacy model, the ignored string, then four texture names, of which the first is
        // "a".
        f.u16(2).str("").str("a").str("").str("").str("");
        if (v >= 2)
            f.str("");
        if (v >= 7)
            f.str("");
        f.str("").colours(0.0f);
        if (v >= 4)
            f.zeros(4);
        // In these layouts the flags come after the colours instead of behind the model byte. 0x21
        // is checked below to prove they were found there.
        f.zeros(4).u16(0x21).u16(0).u8(0).u32(0).zeros(4).f32(2.0f);
        if (v >= 3)
            f.f32(0.5f);
        f.zeros(20).zeros(4);
        files.push_back(f);
    }
    for (const Bytes& whole : files) {
        int id = Parse(whole);
        ASSERT_NE(id, 0) << "version " << int(whole.b[0]);
        if (whole.b[0] < 9) {
            EXPECT_EQ(GetMaterial(id)->flags, 0x21u);
        }
        // Versions 0 to 2 store no intensity, so the default of 1.0 must appear.
        if (whole.b[0] < 3) {
            EXPECT_FLOAT_EQ(GetMaterial(id)->specularIntensity, 1.0f);
        }
        // Removed before counting, so that the count taken next shows whether a cut file left
        // something behind.
        DeleteMaterial(id);
        int before = Count();
        // Tries each length from 0, an empty file, to one byte short. Id 0 alone would not reveal
        // a half-built material left in the table, hence the count after the loop.
        for (size_t n = 0; n < whole.b.size(); ++n)
            ASSERT_EQ(ParseMaterialFile(std::span<const uint8_t>(whole.b.data(), n), "t"), 0)
                << "version " << int(whole.b[0]) << " cut at " << n;
        EXPECT_EQ(Count(), before);
    }
}

TEST_F(MaterialTableTest, LoadingFindsTheMaterialInItsGroupBeforeReadingTheFile)
{
    folder_.Write("Units/Trooper/Unit.MTL", Version29("TEXTURE", 1).b);
    int first = LoadMaterial("Units/Trooper/Unit");
    ASSERT_NE(first, 0);
    // With the file gone, the next load can succeed only from the table. It also shows that names
    // match without regard to case.
    std::filesystem::remove(folder_.Path("Units/Trooper/Unit.MTL"));
    EXPECT_EQ(LoadMaterial("units/trooper/UNIT"), first);
    EXPECT_EQ(LoadMaterial("Units/Trooper/Missing"), 0);

    // The lookup is limited to the current group, so the same name has to be read again and gets
    // an id of its own.
    SetResourceGroup(1);
    EXPECT_EQ(LoadMaterial("Units/Trooper/Unit"), 0); // another group reads the (now gone) file
    folder_.Write("Units/Trooper/Unit.MTL", Version29("TEXTURE", 1).b);
    int second = LoadMaterial("Units/Trooper/Unit");
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(FindMaterialInContext(1, "UNITS/TROOPER/UNIT"), second);
    EXPECT_EQ(FindMaterialContaining("trooper", 0), first);
    EXPECT_EQ(FindMaterialContaining("nothing", 0), 0);
    // Backslashes and slashes are equal in a path. With the name present in both groups, the
    // answer is the material loaded first, even while group 1 is current.
    EXPECT_EQ(FindMaterialByPath("Units\\Trooper\\unit"), first);

    // Removes the material of group 1 and leaves its namesake in group 0 alone.
    PurgeResourceGroup(1);
    EXPECT_EQ(GetMaterial(second), nullptr);
    EXPECT_NE(GetMaterial(first), nullptr);
    SetResourceGroup(0);

    // A short file is refused as a missing one.
    folder_.Write("Short.MTL", std::vector<uint8_t>{29, 1, 'T'});
    EXPECT_EQ(LoadMaterial("Short"), 0);
}

TEST_F(MaterialTableTest, TexturesResolveByNameThenBesideTheMaterial)
{
    // The 18-byte header of an uncompressed image, 1 pixel wide and 4 high, with 32 bits per
    // pixel; the four pixels follow.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 0, 32, 8};
    for (int i = 0; i < 4; ++i)
        tga.insert(tga.end(), {10, 20, 30, 255});
    folder_.Write("Units/Tank/Skin.tga", tga);
    Bytes f;
    f.u8(29).u8(1).tag("TEXTURE").u16(0);
    // No file exists at Elsewhere/Skin, so its last part is tried in the material's folder and
    // finds Units/Tank/Skin. "Nothing" is in neither place and leaves id 0, without the material
    // being refused.
    f.str("Elsewhere/Skin").str("Nothing").str("").str("").str("").str("");
    f.str("").str("Skin"); // bump, fur: the fur texture resolves beside the material too
    f.colours(0.0f).zeros(6).f32(0).u32(0).u8(0).u8(0).u8(3).u8(0);
    f.u32(0).u32(0).u32(0).f32(1).f32(1).f32(0).f32(0).f32(0).u8(0).f32(0).f32(0);
    f.f32(0).f32(0).zeros(3).f32(0);
    Material* m = GetMaterial(Parse(f, "Units/Tank/Tank"));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->textures[0], 0);
    // Height 4 identifies the texture as the file written above.
    EXPECT_EQ(GetTextureHeight(m->textures[0]), 4);
    EXPECT_EQ(m->textures[1], 0);
    // Two names that lead to the same file share one texture id.
    EXPECT_EQ(m->furTexture, m->textures[0]);
    // Half a texel is 0.5 divided by the texture's size, here 0.5 / 4. The value 0.001953125 below
    // is 0.5 / 256, which is also the result when the id names no texture.
    EXPECT_FLOAT_EQ(MaterialHalfTexel(m), 0.125f);
    EXPECT_FLOAT_EQ(MaterialHalfTexel(GetMaterial(1)), 0.001953125f);
    m->textures[0] = 999; // names no texture
    EXPECT_FLOAT_EQ(MaterialHalfTexel(m), 0.001953125f);
    EXPECT_FLOAT_EQ(MaterialHalfTexel(nullptr), 0.0f);
}

TEST_F(MaterialTableTest, ClonesGetUniqueNamesAndShareTextures)
{
    // The name already ends in a clone suffix, which the clone must replace and not extend.
    int tank = NewMaterial("Tank_$$7", 1, 2, 0, 0);
    GetMaterial(tank)->textures[0] = 4;
    GetMaterial(tank)->specularPower = 33.0f;
    // Expected names are worked out from the current counter, so the test does not depend on where
    // it starts.
    int counter = MaterialCloneCount();
    // A clone joins the group that is current when it is made, not the group of its source.
    SetResourceGroup(2);
    int clone = CloneMaterialByIndex(tank);
    ASSERT_NE(clone, 0);
    Material* c = GetMaterial(clone);
    EXPECT_EQ(c->name.ToBytes(), "Tank_$$" + std::to_string(counter + 1));
    EXPECT_EQ(c->id, clone);
    EXPECT_EQ(c->group, 2);
    EXPECT_EQ(c->textures[0], 4);
    EXPECT_FLOAT_EQ(c->specularPower, 33.0f);
    // Cloning a clone gives one suffix again, with the next number.
    int again = CloneMaterial(c);
    EXPECT_EQ(GetMaterial(again)->name.ToBytes(), "Tank_$$" + std::to_string(counter + 2));
    DeleteMaterial(clone);
    EXPECT_NE(GetMaterial(tank), nullptr);
    SetResourceGroup(0);

    // This one lives on the stack and was never put in the table, so there is no entry to clone.
    Material loose("Loose", 0, 0, 0, 0);
    EXPECT_EQ(CloneMaterial(&loose), 0);
    EXPECT_EQ(CloneMaterial(nullptr), 0);
    // 900 is inside the table but unused; unlike an id outside it, it does not stand for Default.
    EXPECT_EQ(CloneMaterialByIndex(900), 0);
}

TEST_F(MaterialTableTest, MeshMaterialsAreDistinctInFirstUseOrder)
{
    // Stands in for the mesh code: mesh 3 has six entries with repeats, and false means the mesh
    // is unknown.
    SetMeshMaterialSource([](int mesh, std::vector<int>& ids) {
        if (mesh != 3)
            return false;
        ids = {5, 2, 5, 7, 2, 9};
        return true;
    });
    int out[8];
    // Filled with -1 so that the zeros expected behind the four ids must have been written by the
    // call.
    std::fill(std::begin(out), std::end(out), -1);
    EXPECT_EQ(ListMeshMaterials(3, out, 8), 4);
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{5, 2, 7, 9, 0, 0, 0, 0}));
    // With room for two, the result is the number written, not the number of distinct materials.
    EXPECT_EQ(ListMeshMaterials(3, out, 2), 2);
    EXPECT_EQ(ListMeshMaterials(4, out, 8), 0);
    // A failed lookup clears the array too, so no ids of the earlier call remain.
    EXPECT_EQ(out[0], 0);
    // Without a source even mesh 3 gives nothing. It also detaches the lambda, which would
    // otherwise stay set after this test.
    SetMeshMaterialSource(nullptr);
    EXPECT_EQ(ListMeshMaterials(3, out, 8), 0);
}

// The planner clones team materials while the main thread looks materials up and loads more.
TEST_F(MaterialTableTest, CloningOnAnotherThreadWhileTheMainThreadLooksUp)
{
    int source = NewMaterial("Units/Trooper/Unit", 1, 1, 0, 0);
    std::atomic<bool> done{false};
    // Touched by the planner alone until the join, so it needs no lock; only the material table is
    // shared while both threads run.
    std::vector<int> clones;
    std::thread planner([&] {
        for (int i = 0; i < 200; ++i)
            clones.push_back(CloneMaterialByIndex(source));
        done = true;
    });
    int seen = 0;
    // At least one pass: on a loaded machine the planner can finish before this thread runs.
    do {
        // The four built-ins, the source and 200 clones need ids up to about 205, so 300 covers
        // them as they appear.
        for (int id = 1; id < 300; ++id)
            if (const Material* m = GetMaterial(id))
                seen += m->nodeIndex >= 0;
        seen += FindMaterialContaining("_$$", 0) > 0;
    } while (!done);
    // Must come before the clones are read. The done flag ends the loop but does not mean the
    // thread has finished.
    planner.join();
    EXPECT_GT(seen, 0);
    for (int id : clones) {
        ASSERT_NE(id, 0);
        EXPECT_EQ(GetMaterial(id)->nodeIndex, 1);
    }
    for (int id : clones)
        DeleteMaterial(id);
}

} // namespace

namespace {

// The damaged corpus: every cut file is refused and leaves no material; the others (unknown
// tag, lighting model 255, versions 0 and 255) read without harm.
TEST_F(MaterialTableTest, DamagedFilesAreRefusedOrReadSafely)
{
    const std::filesystem::path folder = std::filesystem::path(ZYFOR_TEST_DATA_DIR) / "damaged" / "materials";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        std::vector<uint8_t> bytes = datatest::ReadFile(entry.path());
        const std::string name = entry.path().filename().string();
        const int before = Count();
        const int id = ParseMaterialFile(bytes, "Damaged");
        // True when the name starts with "truncated"; the file names of the corpus decide which
        // result is expected.
        if (name.rfind("truncated", 0) == 0) {
            EXPECT_EQ(id, 0) << name;
            EXPECT_EQ(Count(), before) << name;
        } else if (id) {
            // Nine tags are known, so a file that is read must end up with a node from 0 to 8,
            // whatever its tag says.
            EXPECT_GE(GetMaterial(id)->nodeIndex, 0) << name;
            EXPECT_LT(GetMaterial(id)->nodeIndex, 9) << name;
            DeleteMaterial(id);
        }
    }
    // Without this the test would pass on an empty folder, as the loop would check nothing.
    EXPECT_GT(files, 10);
    std::vector<uint8_t> model255 = datatest::ReadFile(folder / "lighting_model_255.MTL");
    Material* odd = GetMaterial(ParseMaterialFile(model255, "Odd"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->lightingModel, 255);
}

} // namespace
