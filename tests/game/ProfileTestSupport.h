// A save storage in memory for the profile's tests, fuzz targets and benchmarks: named files
// hold their inflated bytes, a file can be made to exist without loading, and writes can be
// made to fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/EngineHash.h"
#include "core/SaveStorage.h"

namespace profiletest {

class MemoryStorage : public SaveStorage
{
public:
    MemoryStorage() : SaveStorage("/nonexistent-memory-storage/") {}

    bool LoadNamed(std::string_view name, std::vector<uint8_t>& out) override
    {
        auto it = files.find(std::string(name));
        if (it == files.end() || unreadable.count(std::string(name)))
            return false;
        out = it->second;
        return true;
    }
    int SaveNamed(std::string_view name, const void* data, size_t size) override
    {
        ++writes;
        if (failWrites)
            return 0;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        files[std::string(name)].assign(p, p + size);
        unreadable.erase(std::string(name));
        return 1;
    }
    bool ExistsNamed(std::string_view name) const override { return files.count(std::string(name)) != 0; }
    bool MoveAsideNamed(std::string_view name) override
    {
        auto it = files.find(std::string(name));
        if (it == files.end())
            return true;
        if (failWrites)
            return false;
        files[std::string(name) + ".sav.damaged"] = it->second;
        files.erase(it);
        unreadable.erase(std::string(name));
        return true;
    }
    bool CreateFolder() override { return true; }

    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, bool> unreadable;
    bool failWrites = false;
    int writes = 0;
};

// The inflated bytes of a "savedata" file: version, check value, payload.
inline std::vector<uint8_t> SaveDataFile(uint32_t version, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f(8 + payload.size());
    StoreU32LE(f.data(), version);
    StoreU32LE(f.data() + 4, HashTextCrc(int64_t(payload.size()), payload.data()));
    if (!payload.empty())
        std::memcpy(f.data() + 8, payload.data(), payload.size());
    return f;
}

inline void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    StoreU32LE(b.data() + at, uint32_t(v));
}
inline void PutText(std::vector<uint8_t>& b, size_t at, const char* s)
{
    std::memcpy(b.data() + at, s, std::strlen(s) + 1);
}

} // namespace profiletest
