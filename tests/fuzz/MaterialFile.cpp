// Feeds arbitrary bytes to the ".MTL" reader: a refused file leaves no material behind, an
// accepted one is entered with an id and a node index in range.
#include "render/MaterialFile.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/NodeTags.h"
#include "render/TextureTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int CountMaterials()
{
    int n = 0;
    for (int id = 1; id < MaterialTableSize(); ++id)
        n += GetMaterial(id) != nullptr;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        InitTextures(64);
        const bool made = InitMaterials(64) == 1;
        // The tables go at exit (registered after they exist, so before their own teardown runs),
        // and the leak checker sees only what an input left behind.
        std::atexit([] {
            ShutdownMaterials();
            ShutdownTextures();
        });
        return made;
    }();
    if (!ready)
        std::abort();
    std::span<const uint8_t> file(data, size);
    MaterialFileFields fields;
    const bool readable = ReadMaterialFileFields(file, fields);
    const int before = CountMaterials();
    const int id = ParseMaterialFile(file, "Fuzz/Material");
    if (readable != (id != 0))
        std::abort();
    if (id == 0) {
        if (CountMaterials() != before)
            std::abort();
        return 0;
    }
    const Material* m = GetMaterial(id);
    if (!m || m->id != id || m->nodeIndex < 0 || m->nodeIndex >= PixelGraphNodeCount)
        std::abort();
    DeleteMaterial(id);
    PurgeTextures(-1);
    return 0;
}
