// The executable's folder from /proc/self/exe.
#include "platform/ProgramFolder.h"

#include "core/DataFile.h"

#include <climits>
#include <unistd.h>

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    // readlink adds no final zero, so the string takes its length from n.
    std::string path(buffer, size_t(n));
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string("/");
    // The slash stays in the result: "/opt/game/run" has its last slash at 9, so ten characters,
    // "/opt/game/", are kept.
    return path.substr(0, slash + 1);
}

bool SetDataRootFromExe()
{
    std::string folder = ProgramFolder();
    if (folder.empty())
        return false;
    SetDataRoot(folder);
    return true;
}
