// zyfor-meshes: the asset tool's mesh commands (see MeshCommands.h).
//
//   zyfor-meshes mesh <box|grid|sphere|lathe|geometry.txt> <out.MDL> [--name NAME] [--version N]
//                [--header] [--tree LEAF] [--octree]
//   zyfor-meshes dump <file.MDL>
#include "tools/zyfor-assets/MeshCommands.h"

int main(int argc, char** argv)
{
    return RunMeshCommand(argc - 1, argv + 1);
}
