// The asset tool's ".MTL" files, read back by the engine's reader for every version it writes.
// (The reader's own tests use hand-written tables; this checks the writer against them.)
#include "MaterialList.h"
#include "MtlWriter.h"
#include "core/DataTestSupport.h"
#include "render/MaterialFile.h"
#include "render/NodeTags.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Writes the materials of the demo list with the asset tool's writer and reads them back with the
// engine's reader, so that the two agree on the layout of each version. The list is parsed from
// the source tree and feeds both the round trip in this process and, when the tool's path is
// defined, a run of the real program whose files are compared byte for byte. A list that fails to
// parse is reported without stopping, so the callers assert that they got entries before they use
// them.
std::vector<MaterialListEntry> DemoMaterials()
{
    std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/data/materials/demo.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<MaterialListEntry> entries;
    std::string error;
    EXPECT_TRUE(ParseMaterialList(text.str(), entries, &error)) << error;
    return entries;
}

TEST(MaterialToolFiles, EveryVersionReadsBackWhatWasWritten)
{
    std::vector<MaterialListEntry> entries = DemoMaterials();
    ASSERT_FALSE(entries.empty());
    // Marks the nodes met during the round trips, for the coverage check after the loop.
    bool nodes[PixelGraphNodeCount] = {};
    for (const MaterialListEntry& e : entries) {
        for (int v = 0; v <= kCurrentMaterialVersion; ++v) {
            for (bool wrapped : {false, true}) {
                std::vector<uint8_t> file = WriteMaterialFile(e.fields, v, wrapped, nullptr);
                MaterialFileFields back;
                ASSERT_TRUE(ReadMaterialFileFields(file, back)) << e.name << " v" << v;
                EXPECT_EQ(back.version, v);
                // This field and those up to the ambient colour are compared in all versions, with
                // and without the wrapper.
                EXPECT_EQ(back.lightingModel, e.fields.lightingModel) << e.name << " v" << v;
                EXPECT_EQ(back.textures[0], e.fields.textures[0]);
                EXPECT_EQ(back.flags, e.fields.flags);
                EXPECT_EQ(back.colours[1][1], e.fields.colours[1][1]);
                EXPECT_EQ(back.ambient, e.fields.ambient);
                // Files carry a tag from version 16 on. It is turned into two words and looked up,
                // and the reader must have arrived at the same node.
                if (v >= 16) {
                    uint32_t a = 0, b = 0;
                    NodeTagWords(e.fields.tag, a, b);
                    EXPECT_EQ(back.node, FindNodeByTag(a, b)) << e.name;
                }
                // These fields are compared for the current layout alone, since older ones lack
                // some of them; version 12, for example, stores no diffuse colour.
                if (v >= 29) {
                    EXPECT_EQ(back.specular, e.fields.specular);
                    EXPECT_EQ(back.diffuse, e.fields.diffuse);
                    EXPECT_EQ(back.furTexture, e.fields.furTexture);
                    EXPECT_EQ(back.bumpMap, e.fields.bumpMap);
                    EXPECT_EQ(back.cullMode, e.fields.cullMode);
                    EXPECT_EQ(back.alphaRef, e.fields.alphaRef);
                    EXPECT_EQ(std::string(back.tag), std::string(e.fields.tag));
                    nodes[back.node] = true;
                }
            }
        }
        // Equal input must give equal bytes, which the byte comparison with the tool's own output
        // also relies on.
        EXPECT_EQ(WriteMaterialFile(e.fields, 29, false, nullptr),
                  WriteMaterialFile(e.fields, 29, false, nullptr));
    }
    // Ties the demo list to the node table: a new node needs a demo material, or this fails and
    // names the tag.
    for (int i = 0; i < PixelGraphNodeCount; ++i)
        EXPECT_TRUE(nodes[i]) << "no demo material for node " << kNodeTags[i];

    // The dump names the tag, its node and the fields as read back.
    for (const MaterialListEntry& e : entries) {
        if (e.name != "Demo/Materials/Crate")
            continue;
        // Written with the wrapper, so the dump has to get past it before it reaches the fields.
        std::string dump = DumpMaterialFile(WriteMaterialFile(e.fields, 29, true, nullptr));
        EXPECT_NE(dump.find("tag \"TEXTURE\" node 1\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("texture0 \"Demo/Textures/Crate\" address 1\n"), std::string::npos) << dump;
        EXPECT_NE(dump.find("specularPower 8 specularIntensity 0.5\n"), std::string::npos) << dump;
    }
    // Two bytes are too short for a record, and the dump is then empty.
    EXPECT_EQ(DumpMaterialFile({29, 1}), "");

    std::string error;
    // One version past the current layout is refused: the result is empty and the reason is in the
    // error text.
    EXPECT_TRUE(WriteMaterialFile(entries[0].fields, 30, false, &error).empty());
    EXPECT_FALSE(error.empty());
}

#ifdef ZYFOR_ASSETS_TOOL
// The tool's program, in a process of its own, writes the files built here.
TEST(MaterialToolFiles, TheToolsProgramWritesTheSameFiles)
{
    const std::vector<MaterialListEntry> entries = DemoMaterials();
    ASSERT_FALSE(entries.empty());
    datatest::ScratchFolder folder;
    const std::string list = std::string(ZYFOR_SOURCE_DIR) + "/data/materials/demo.txt";
    struct Case
    {
        // The cases cover the current layout, a wrapped file of the first version with a tag, and
        // the oldest layout.
        int version;
        bool wrapped;
    } cases[] = {{kCurrentMaterialVersion, false}, {16, true}, {0, false}};
    for (const Case& c : cases) {
        // Each version gets its own output folder, so a file left by one case cannot satisfy
        // another.
        const std::string out = folder.Root() + "v" + std::to_string(c.version);
        std::vector<std::string> arguments = {"materials", list, out, "--version", std::to_string(c.version)};
        if (c.wrapped)
            arguments.push_back("--wrapped");
        ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, arguments)) << c.version;
        for (const MaterialListEntry& e : entries) {
            // Built in this process from the same list and options, then compared with what the
            // program left on disk.
            const std::vector<uint8_t> expected = WriteMaterialFile(e.fields, c.version, c.wrapped, nullptr);
            ASSERT_FALSE(expected.empty()) << e.name;
            EXPECT_EQ(datatest::ReadFile(out + "/" + e.name + ".MTL"), expected)
                << e.name << " v" << c.version;
        }
    }
}
#endif

TEST(MaterialToolFiles, BadListLinesAreReportedWithTheirNumber)
{
    std::vector<MaterialListEntry> entries;
    std::string error;
    EXPECT_FALSE(ParseMaterialList("# comment\nA/B TEXTURE 1 power=x\n", entries, &error));
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    // Ten letters do not fit the eight bytes of a tag. The next line lacks the lighting model,
    // which is required.
    EXPECT_FALSE(ParseMaterialList("A/B TOOLONGTAG 1\n", entries, &error));
    EXPECT_FALSE(ParseMaterialList("A/B TEXTURE\n", entries, &error));
    // Blank lines and indented comments are skipped, and a list without entries is still a valid
    // one.
    EXPECT_TRUE(ParseMaterialList("\n  # nothing\n", entries, &error));
}

} // namespace
