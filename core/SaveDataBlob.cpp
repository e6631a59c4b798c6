// The save-data record: version and check value in front of the owner's payload.
#include "core/SaveDataBlob.h"

#include "core/ByteReader.h"
#include "core/EngineHash.h"
#include "core/SaveStorage.h"

#include <algorithm>
#include <climits>

// Keeps a payload in memory behind an 8-byte header and moves it to and from the named file.
// Configure has to come first, since the size and version it sets decide how the buffer is made
// and what a load accepts; a negative size counts as 0. A load sets keepFileOnSave_ when it finds
// a file it cannot use, and the next save acts on that flag before it writes.
void SaveDataBlob::Configure(int payloadSize, int version)
{
    payloadSize_ = std::max(payloadSize, 0);
    version_ = version;
    OnConfigure();
}

void SaveDataBlob::ResetBuffer()
{
    buffer_.assign(size_t(payloadSize_) + HeaderSize, 0);
}

void SaveDataBlob::EnsureBuffer()
{
    if (buffer_.empty())
        ResetBuffer();
}

void SaveDataBlob::Load()
{
    EnsureBuffer();
    ReadFromStorage();
}

void SaveDataBlob::Save()
{
    EnsureBuffer();
    WriteToStorage();
}

SaveDataState SaveDataBlob::TakeLoadState()
{
    SaveDataState state = loadState_;
    if (state == SaveDataOtherVersion)
        loadState_ = SaveDataOk;
    return state;
}

void SaveDataBlob::ReadFromStorage()
{
    otherSize_ = 0;
    otherVersion_ = 0;
    keepFileOnSave_ = false;
    std::vector<uint8_t> block;
    if (!storage_ || !storage_->LoadNamed(FileName, block)) {
        // Missing, or a file that cannot be read or decoded: the buffer stays as it was.
        loadState_ = SaveDataMissing;
        keepFileOnSave_ = storage_ && storage_->ExistsNamed(FileName);
        return;
    }
    // The file's bytes become the buffer, padded with zeros to the configured size so the
    // payload is never shorter than the owner expects.
    const size_t loaded = block.size();
    // Pointers taken from Payload() before this are no longer valid.
    buffer_ = std::move(block);
    if (buffer_.size() < size_t(payloadSize_) + HeaderSize)
        buffer_.resize(size_t(payloadSize_) + HeaderSize, 0);
    auto damaged = [this] {
        loadState_ = SaveDataDamaged;
        saveState_ = SaveDataMissing;
        keepFileOnSave_ = true;
    };
    if (loaded < HeaderSize)
        return damaged();
    // The check covers the length found in the file, not the configured one, so an intact record
    // of another version and size gets past it and is reported as such; only a record of the
    // current version must match payloadSize_.
    const size_t n = loaded - HeaderSize;
    ByteReader header(buffer_.data(), HeaderSize);
    const uint32_t storedVersion = header.U32();
    const uint32_t storedCheck = header.U32();
    check_ = HashTextCrc(int64_t(n), buffer_.data() + HeaderSize);
    if (check_ != storedCheck)
        return damaged();
    if (storedVersion != uint32_t(version_)) {
        otherSize_ = int(std::min<size_t>(n, INT_MAX));
        otherVersion_ = int(storedVersion);
        loadState_ = SaveDataOtherVersion;
        return;
    }
    if (n != size_t(payloadSize_))
        return damaged();
    loadState_ = SaveDataOk;
}

void SaveDataBlob::WriteToStorage()
{
    EnsureBuffer();
    // After loading a bigger old payload the buffer may be longer than the record; only
    // payloadSize_ bytes of payload are hashed and written.
    if (buffer_.size() < size_t(payloadSize_) + HeaderSize)
        buffer_.resize(size_t(payloadSize_) + HeaderSize, 0);
    check_ = HashTextCrc(payloadSize_, buffer_.data() + HeaderSize);
    StoreU32LE(buffer_.data(), uint32_t(version_));
    StoreU32LE(buffer_.data() + 4, check_);
    // When the move fails nothing is written and the flag stays set, so the next save tries the
    // move again.
    if (keepFileOnSave_ && storage_) {
        if (!storage_->MoveAsideNamed(FileName)) {
            saveState_ = SaveDataDamaged;
            return;
        }
        keepFileOnSave_ = false;
    }
    const bool ok =
        storage_ && storage_->SaveNamed(FileName, buffer_.data(), size_t(payloadSize_) + HeaderSize);
    saveState_ = ok ? SaveDataOk : SaveDataDamaged;
}
