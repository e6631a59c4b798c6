// The map file read through the data files (archives first, then loose files).
#include "battle/HexGrid.h"
#include "battle/MapFile.h"
#include "core/DataFile.h"

#include <string>
#include <vector>

bool HexGrid::LoadHexMap(std::string_view levelFolder)
{
    std::string path(levelFolder);
    path += '/';
    path += MAP_FILE_NAME;
    std::vector<uint8_t> bytes;
    if (!ReadDataFile(path, bytes)) {
        ClearCells();
        return false;
    }
    return LoadHexMapBytes(bytes);
}
