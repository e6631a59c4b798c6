// zyfor-scenes: the asset tool's scene commands (see SceneCommands.h).
//
//   zyfor-scenes scene <description.txt> <out.CNT> [--version N] [--wrapper]
//   zyfor-scenes dump <file.CNT>
#include "tools/zyfor-assets/SceneCommands.h"

int main(int argc, char** argv)
{
    return RunSceneCommand(argc - 1, argv + 1);
}
