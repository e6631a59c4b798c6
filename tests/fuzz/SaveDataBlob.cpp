// Feeds arbitrary bytes to the save-data record as the stored file: the first byte chooses
// whether the rest is the file's inflated content or the compressed container itself.
#include "core/SaveDataBlob.h"

#include "core/CompressedFile.h"
#include "core/SaveStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Hands the fuzz input out as the stored file and keeps what is saved in memory. The input is
// borrowed, not copied, so it must outlive the object.
class BytesStorage : public SaveStorage
{
public:
    BytesStorage(const uint8_t* data, size_t size)
        : SaveStorage("/nonexistent/fuzz"), data_(data), size_(size)
    {
    }
    bool LoadNamed(std::string_view, std::vector<uint8_t>& out) override
    {
        out.clear();
        if (size_ == 0)
            return false;
        // Bit 0 of the first byte decides: 0x03 sends the rest through InflateBlob, which may
        // refuse it, while 0x02 copies the rest unchanged.
        if (data_[0] & 1)
            return InflateBlob(std::span<const uint8_t>(data_ + 1, size_ - 1), out);
        out.assign(data_ + 1, data_ + size_);
        return true;
    }
    int SaveNamed(std::string_view, const void* data, size_t size) override
    {
        saved_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return 1;
    }
    bool ExistsNamed(std::string_view) const override { return size_ > 0; }
    std::vector<uint8_t> saved_;

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BytesStorage storage(data, size);
    SaveDataBlob blob(&storage);
    blob.Configure(64, 4);
    blob.Load();
    const SaveDataState state = blob.TakeLoadState();
    // The buffer must have its full 72 bytes even when the load failed.
    if (blob.Buffer().size() < 8 + 64)
        std::abort();
    // Taking the state also resets it, so a second take must give SaveDataOk.
    if (state == SaveDataOtherVersion && blob.TakeLoadState() != SaveDataOk)
        std::abort();
    blob.Save();
    // A save writes all 72 bytes whatever was loaded before.
    if (storage.saved_.size() != 8 + 64)
        std::abort();
    return 0;
}
