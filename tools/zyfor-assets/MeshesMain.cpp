// zyfor-meshes: the asset tool's mesh commands (see MeshCommands.h).
//
//   zyfor-meshes mesh <box|grid|sphere|lathe|geometry.txt> <out.MDL> [--name NAME] [--version N]
//                [--header] [--tree LEAF] [--octree]
//   zyfor-meshes dump <file.MDL>
#include "scene/Mesh.h"
#include "tools/zyfor-assets/MeshCommands.h"

int main(int argc, char** argv)
{
    const int result = RunMeshCommand(argc - 1, argv + 1);
    ShutdownMeshTable(); // the commands' meshes, so leak checks see a clean exit
    return result;
}
