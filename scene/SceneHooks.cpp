#include "scene/SceneHooks.h"

#include "core/AsciiText.h"
#include "render/MaterialTable.h"
#include "scene/ParticleStore.h"

#include <cstdint>

namespace {

Material* TableMaterialAt(int32_t index)
{
    return GetMaterial(index);
}

// The stores name only the two plain built-ins; before the table exists both are 0, which looks
// up as the table's first material once it does.
int32_t TableBuiltInMaterial(const char* name)
{
    if (!name)
        return 0;
    if (EqualsNoCaseAscii(name, "Default"))
        return DefaultMaterialId();
    if (EqualsNoCaseAscii(name, "DefaultWithNormals"))
        return DefaultWithNormalsMaterialId();
    return 0;
}

} // namespace

void InstallSceneHooks()
{
    ParticleMaterialHooks hooks;
    hooks.materialAt = &TableMaterialAt;
    hooks.builtInMaterial = &TableBuiltInMaterial;
    SetParticleMaterialHooks(hooks);
}
