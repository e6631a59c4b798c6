// SaveDataBlob: one fixed-size record kept in the save file "savedata" (the game's profile),
// with a version and a check value. The file's inflated bytes, least significant byte first:
//   0  version      u32, the number the owner configured
//   4  check value  u32, EngineHash of the payload seeded with the payload length
//   8  payload      opaque to the engine
// Loading and saving are synchronous; the outcome is in the two state words. A file that exists
// but does not load (state 3 or 4) is moved aside as "savedata.sav.damaged" by the first save
// after that load, so the player's profile is never silently replaced by the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStorage;

enum SaveDataState : int
{
    SaveDataNone = 0,
    SaveDataOk = 2,
    SaveDataMissing = 3,
    SaveDataDamaged = 4, // damaged on loading, failed on saving
    SaveDataOtherVersion = 6,
};

class SaveDataBlob
{
public:
    static constexpr const char* FileName = "savedata";
    static constexpr size_t HeaderSize = 8;

    explicit SaveDataBlob(SaveStorage* storage = nullptr) : storage_(storage) {}
    virtual ~SaveDataBlob() = default;
    SaveDataBlob(const SaveDataBlob&) = delete;
    SaveDataBlob& operator=(const SaveDataBlob&) = delete;

    void SetStorage(SaveStorage* storage) { storage_ = storage; }
    // Stores the payload size and version, then calls OnConfigure.
    void Configure(int payloadSize, int version);
    // A zeroed buffer of payload size + 8 bytes, replacing the old one.
    void ResetBuffer();
    // Makes a zeroed buffer when there is none, then reads the file.
    void Load();
    // Makes a zeroed buffer when there is none, then writes the file.
    void Save();

    // The payload: at least the configured size. After a load of another version or of a
    // damaged file the file's bytes are at the front and the rest is zero.
    uint8_t* Payload() { return buffer_.size() >= HeaderSize ? buffer_.data() + HeaderSize : nullptr; }
    const std::vector<uint8_t>& Buffer() const { return buffer_; }
    int PayloadSize() const { return payloadSize_; }
    int Version() const { return version_; }
    uint32_t CheckValue() const { return check_; }

    // The load state; an "other version" is reported once and then reads as ok, so the owner
    // converts an old file once.
    SaveDataState TakeLoadState();
    SaveDataState LoadState() const { return loadState_; }
    SaveDataState SaveState() const { return saveState_; }
    // Set by a load that found another version: its payload length and version number.
    int OtherVersionSize() const { return otherSize_; }
    int OtherVersion() const { return otherVersion_; }

    virtual void ReadFromStorage();
    virtual void WriteToStorage();

protected:
    virtual void OnConfigure() {}

private:
    void EnsureBuffer();

    SaveStorage* storage_ = nullptr;
    int payloadSize_ = 0;
    int version_ = 0;
    uint32_t check_ = 0;
    std::vector<uint8_t> buffer_;
    SaveDataState loadState_ = SaveDataNone;
    SaveDataState saveState_ = SaveDataNone;
    // The last load found a file it could not use (missing state with the file present, or
    // damaged): the next save moves that file aside before writing over it.
    bool keepFileOnSave_ = false;
    int otherSize_ = 0;
    int otherVersion_ = 0;
};
