#include "render/RenderSteps.h"

#include "core/Engine.h"
#include "render/MaterialTable.h"
#include "render/PixelGraphRegistry.h"
#include "render/TextureTable.h"

void InstallRenderSteps(EngineSteps& steps)
{
    // The table takes its size from the engine's configuration (1024 when that is 0).
    steps.step[EngineStepResourceTables] = {[](Engine&) {
                                                InitTextures();
                                                // Materials after textures: the debug material
                                                // owns a checkerboard texture.
                                                return InitMaterials();
                                            },
                                            [](Engine&) {
                                                ShutdownMaterials();
                                                ShutdownTextures();
                                            }};
    // The nine pixel-graph nodes; shaders are made on first draw, so this needs no device yet.
    steps.step[EngineStepEffectRegistry] = {[](Engine&) {
                                                auto* registry = new PixelGraphRegistry();
                                                registry->CreateNodes();
                                                SetPixelGraphRegistry(registry);
                                                return 1;
                                            },
                                            [](Engine&) {
                                                delete GetPixelGraphRegistry();
                                                SetPixelGraphRegistry(nullptr);
                                            }};
    steps.purge.materials = &PurgeMaterials;
    steps.purge.textures = &PurgeTextures;
}
