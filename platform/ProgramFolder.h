// The program's own folder: the data root of every data file and archive.
#pragma once

#include <string>

// The folder of the running executable with a final "/" (from /proc/self/exe); empty when it
// cannot be read.
std::string ProgramFolder();
// Sets the data root to the program's folder; false (root unchanged) when it cannot be read.
bool SetDataRootFromExe();
