// A deterministic zip writer for the demo archive: entries sorted by name, every date the
// first day of 1980, deflate at one fixed level (stored when deflating does not shrink the
// entry), sizes in the local headers, no extra fields and no comments. The same inputs give
// the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry
{
    std::string name; // forward slashes, as the archive lookup expects
    std::vector<uint8_t> bytes;
};

// The archive of the entries (sorted here); false with a message for duplicate or unusable
// names, or an archive beyond the classic format's limits.
bool PackZip(std::vector<PackEntry> entries, std::vector<uint8_t>& out, std::string& error);
