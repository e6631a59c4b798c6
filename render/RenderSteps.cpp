#include "render/RenderSteps.h"

#include "core/Engine.h"
#include "render/TextureTable.h"

void InstallRenderSteps(EngineSteps& steps)
{
    // The table takes its size from the engine's configuration (1024 when that is 0).
    steps.step[EngineStepResourceTables] = {[](Engine&) {
                                                InitTextures();
                                                return 1;
                                            },
                                            [](Engine&) { ShutdownTextures(); }};
    steps.purge.textures = &PurgeTextures;
}
