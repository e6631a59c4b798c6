// zyfor-scenes: the asset tool's scene commands (see SceneCommands.h).
//
//   zyfor-scenes scene <description.txt> <out.CNT> [--version N] [--wrapper]
//   zyfor-scenes dump <file.CNT>
#include "scene/Mesh.h"
#include "tools/zyfor-assets/SceneCommands.h"

int main(int argc, char** argv)
{
    const int result = RunSceneCommand(argc - 1, argv + 1);
    ShutdownMeshTable(); // the commands' meshes, so leak checks see a clean exit
    return result;
}
