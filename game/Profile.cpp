// The profile block over the save-data record: fields, storage states and the conversion of the
// older block versions.
#include "game/Profile.h"

#include "core/ByteReader.h"
#include "core/Engine.h"
#include "core/SaveDataBlob.h"
#include "core/SaveStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A version 1 slot is 236 bytes shorter than the present 17528, a version 2 slot 4 bytes shorter.
// Both are copied to the front of a present slot, whose tail stays 0.
constexpr size_t V1_SLOT_SIZE = 17292;
constexpr size_t V2_SLOT_SIZE = 17524;
// The headers are the bytes before the first saved battle. Version 3's 2572 is 556 + 3 * 672:
// three progress records where version 4 has four.
constexpr size_t V1_HEADER = 812;
constexpr size_t V2_HEADER = 936;
constexpr size_t V3_HEADER = 2572;
// Offsets inside a saved battle that the version 1 conversion fills.
constexpr size_t SLOT_MISSION_INDEX = 132;
// Both texts lie beyond the 17292 bytes of a version 1 slot, so the conversion has to make them up
// instead of copying them.
constexpr size_t SLOT_TITLE = 17296;
constexpr size_t SLOT_MISSION_NAME = 17360;
constexpr size_t SLOT_TEXT_FIELD = 64;

// Changes A to Z alone, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// as they are.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// Copies all n bytes or none: a range that leaves either block is skipped, and the target keeps
// the zeros ConvertOldBlock put there.
void CopyBytes(uint8_t* block, size_t to, const std::vector<uint8_t>& old, size_t from, size_t n)
{
    if (from + n <= old.size() && to + n <= size_t(PROFILE_BLOCK_SIZE))
        std::memcpy(block + to, old.data() + from, n);
}

// A text of an old block into its version 4 field, cut and terminated like any setter's.
void CopyText(uint8_t* block, size_t to, size_t width, const std::vector<uint8_t>& old, size_t from)
{
    if (from + width <= old.size())
        WriteFixedText(block + to, width, ReadFixedText(old.data() + from, width));
}

// An old progress record: its name and 20 medals, each at a stride, into difficulty 0 with
// score 0.
void ConvertProgress(uint8_t* block, int record, const std::vector<uint8_t>& old, size_t from, size_t stride)
{
    // The stride is the old distance between medals, 4 in version 1 and 8 in version 2; four bytes
    // are read at each. The target distance is 8 because a version 4 entry is a medal followed by
    // a score.
    uint8_t* p = block + ProfileOffset::CAMPAIGN_PROGRESS + size_t(record) * PROFILE_PROGRESS_SIZE;
    CopyText(p, 0, PROFILE_NAME_FIELD, old, from);
    for (int m = 0; m < PROFILE_CAMPAIGN_MISSIONS; ++m) {
        const size_t at = from + PROFILE_NAME_FIELD + size_t(m) * stride;
        if (at + 4 <= old.size())
            StoreU32LE(p + PROFILE_NAME_FIELD + size_t(m) * 8, LoadU32LE(old.data() + at));
    }
}

} // namespace

std::string ReadFixedText(const uint8_t* field, size_t width)
{
    // The search stops at the field's width, so a field without a NUL is not read past its end.
    const void* nul = std::memchr(field, 0, width);
    const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void WriteFixedText(uint8_t* field, size_t width, std::string_view text)
{
    if (width == 0)
        return;
    const size_t n = std::min(text.size(), width - 1);
    // Zeroing the whole field first removes the tail of a longer earlier text and lets SetText
    // compare fields byte by byte. The text must not be a view of this same field, as it would be
    // wiped before the copy.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), n);
}

// A plain substring test: a name such as "a..b" is refused too, though it climbs no folder. An
// empty text passes.
bool IsSafeDataPathText(std::string_view text)
{
    if (text.find("..") != std::string_view::npos || text.find(':') != std::string_view::npos)
        return false;
    return text.empty() || (text.front() != '/' && text.front() != '\\');
}

// ---- Making --------------------------------------------------------------------------------------

Profile::Profile()
{
    // Without an engine both pointers stay null. An engine that has storage but no record still
    // lends its storage to the record made below.
    Engine* engine = GetEngine();
    if (engine) {
        blob_ = engine->Parts().saveDataBlob;
        storage_ = engine->Parts().saveStorage;
    }
    if (!blob_) {
        ownBlob_ = std::make_unique<SaveDataBlob>(storage_);
        blob_ = ownBlob_.get();
    }
    TakeDefaults();
}

// The storage is kept beside the record because PollStorage and Save ask it directly about the
// file. It should be the one the given record writes to, or those answers concern another file.
Profile::Profile(SaveDataBlob* blob, SaveStorage* storage) : blob_(blob), storage_(storage)
{
    if (!blob_) {
        ownBlob_ = std::make_unique<SaveDataBlob>(storage_);
        blob_ = ownBlob_.get();
    }
    TakeDefaults();
}

// Defined here, where SaveDataBlob is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Profile::~Profile() = default;

// The defaults stand in memory from the start, so a profile that is never loaded still answers
// like a new one; that is no change to write.
void Profile::TakeDefaults()
{
    blob_->Configure(PROFILE_BLOCK_SIZE, PROFILE_BLOCK_VERSION);
    blob_->ResetBuffer();
    ResetToDefaults();
    dirty_ = false;
}

uint8_t* Profile::GetBlock()
{
    return blob_->Payload();
}

// Null when the buffer is too short for the record's header plus a whole block. The const readers
// test for this and answer with 0, an empty span or a default text.
const uint8_t* Profile::GetBlock() const
{
    return blob_->Buffer().size() >= SaveDataBlob::HeaderSize + size_t(PROFILE_BLOCK_SIZE)
               ? blob_->Buffer().data() + SaveDataBlob::HeaderSize
               : nullptr;
}

void Profile::ResetToDefaults()
{
    // The memset below covers the full block, so the buffer must have its full size first.
    if (blob_->Buffer().size() < SaveDataBlob::HeaderSize + size_t(PROFILE_BLOCK_SIZE))
        blob_->ResetBuffer();
    uint8_t* b = GetBlock();
    std::memset(b, 0, size_t(PROFILE_BLOCK_SIZE));
    StoreU32LE(b + ProfileOffset::MUSIC_VOLUME, 40);
    StoreU32LE(b + ProfileOffset::SFX_VOLUME, 80);
    // 0x33 contains both named flags, 0x02 and 0x20: a new profile has upkeeps and mission intros
    // on. Fields not set here, such as the difficulty and the saved battles, start at 0.
    StoreU32LE(b + ProfileOffset::FLAGS, 0x33);
    WriteFixedText(b + ProfileOffset::MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, PROFILE_DEFAULT_MAP);
    StoreU32LE(b + ProfileOffset::GRAPHICS_LEVEL, 2);
    WriteFixedText(b + ProfileOffset::CAMPAIGN_NAME, PROFILE_NAME_FIELD, PROFILE_DEFAULT_CAMPAIGN);
    WriteFixedText(b + ProfileOffset::SPEECH_PACK_0, PROFILE_NAME_FIELD, PROFILE_DEFAULT_SPEECH_0);
    WriteFixedText(b + ProfileOffset::SPEECH_PACK_1, PROFILE_NAME_FIELD, PROFILE_DEFAULT_SPEECH_1);
    dirty_ = true;
}

// ---- Storage -------------------------------------------------------------------------------------

void Profile::LoadProfile()
{
    blob_->Configure(PROFILE_BLOCK_SIZE, PROFILE_BLOCK_VERSION);
    state_ = PROFILE_STATE_LOADING;
    // Results of an earlier load must not carry over: a convertFailed_ left true would make
    // PollStorage call this load damaged, whatever it read.
    convertFailed_ = false;
    moveAsideOnSave_ = false;
    blob_->Load();
    // An old block is converted at once, while its bytes are still in the record's buffer. The
    // state stays at loading here; PollStorage settles it.
    if (blob_->LoadState() == SaveDataOtherVersion) {
        blob_->TakeLoadState();
        if (!ConvertOldBlock()) {
            // Not a version this loader knows, or not its size: the file is kept aside and the
            // defaults are written in its place.
            convertFailed_ = true;
            moveAsideOnSave_ = true;
        }
    }
}

// Copies the old payload out, clears the buffer to a zeroed version 4 block and fills that field
// by field from the old offsets. Fields that no branch copies, such as the difficulty, end up 0.
// Returning false leaves the buffer as it was, since all the checks come before the reset.
bool Profile::ConvertOldBlock()
{
    const int version = blob_->OtherVersion();
    const int size = blob_->OtherVersionSize();
    const int expected = version == 1   ? PROFILE_V1_SIZE
                         : version == 2 ? PROFILE_V2_SIZE
                         : version == 3 ? PROFILE_V3_SIZE
                                        : -1;
    // The size must match exactly, because the fixed offsets below have meaning only in a block of
    // that layout.
    if (expected < 0 || size != expected)
        return false;
    const uint8_t* stored = blob_->Payload();
    if (!stored || blob_->Buffer().size() < SaveDataBlob::HeaderSize + size_t(size))
        return false;
    // This has to be a copy: stored points into the buffer that the next line resets.
    const std::vector<uint8_t> old(stored, stored + size);
    blob_->ResetBuffer();
    uint8_t* b = GetBlock();
    std::memset(b, 0, size_t(PROFILE_BLOCK_SIZE));
    using namespace ProfileOffset;
    // Slot 3, for example, starts at 3244 + 3 * 17528 = 55828.
    const auto slotAt = [&](int n) { return SAVE_SLOTS + size_t(n) * PROFILE_SAVE_SLOT_SIZE; };
    if (version == 1) {
        // The two volumes and the flags, with the four bytes between them, sit at the same offsets
        // in both versions. Version 1's texts follow directly, where version 4 has the cash
        // options.
        CopyBytes(b, 0, old, 0, 16);
        CopyText(b, CAMPAIGN_NAME, PROFILE_NAME_FIELD, old, 16);
        CopyText(b, SPEECH_PACK_0, PROFILE_NAME_FIELD, old, 48);
        CopyText(b, SPEECH_PACK_1, PROFILE_NAME_FIELD, old, 80);
        CopyBytes(b, LAUNCH_COUNT_STOP, old, 112, 4);
        CopyBytes(b, LAUNCH_COUNT, old, 116, 4);
        WriteFixedText(b + MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, PROFILE_DEFAULT_MAP);
        // A version 1 record takes 32 + 20 * 4 = 112 bytes, so the two start at 140 and 252.
        for (int r = 0; r < 2; ++r)
            ConvertProgress(b, r, old, 140 + size_t(r) * 112, 4);
        // Version 1 held two battles: the first goes to slot 0, the second to the autosave slot,
        // and slots 1 and 2 stay empty.
        CopyBytes(b, slotAt(0), old, V1_HEADER, V1_SLOT_SIZE);
        CopyBytes(b, slotAt(AUTOSAVE_SLOT), old, V1_HEADER + V1_SLOT_SIZE, V1_SLOT_SIZE);
        uint8_t* slot0 = b + slotAt(0);
        // A first word other than 0 marks a slot in use, the same test as IsSaveSlotInUse. An
        // empty slot gets no texts and so stays all zero.
        if (LoadU32LE(slot0) != 0) {
            WriteFixedText(slot0 + SLOT_TITLE, SLOT_TEXT_FIELD, "Legacy Campaign");
            char name[SLOT_TEXT_FIELD];
            // The stored index counts from 0, so index 4 becomes "Mission 5". The sum is made in
            // 64 bits, as adding 1 to the largest 32-bit index would overflow.
            std::snprintf(name, sizeof name, "Mission %i",
                          int(int64_t(int32_t(LoadU32LE(slot0 + SLOT_MISSION_INDEX))) + 1));
            WriteFixedText(slot0 + SLOT_MISSION_NAME, SLOT_TEXT_FIELD, name);
        }
    } else if (version == 2) {
        // 36 bytes reach up to the map folder and so include the cash options from 16 on.
        CopyBytes(b, 0, old, 0, 36);
        CopyText(b, MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, old, MAP_FOLDER);
        CopyBytes(b, ACHIEVEMENTS_LOW, old, ACHIEVEMENTS_LOW, 8);
        // 20 bytes are five values in a row, from the kills to the last game type.
        CopyBytes(b, KILLS, old, KILLS, 20);
        // From here version 2's fields lie 4 bytes lower than now, 448 against 452, because
        // version 4 has the difficulty at 448.
        CopyText(b, CAMPAIGN_NAME, PROFILE_NAME_FIELD, old, 448);
        CopyText(b, SPEECH_PACK_0, PROFILE_NAME_FIELD, old, 480);
        CopyText(b, SPEECH_PACK_1, PROFILE_NAME_FIELD, old, 512);
        CopyBytes(b, LAUNCH_COUNT_STOP, old, 544, 4);
        CopyBytes(b, LAUNCH_COUNT, old, 548, 4);
        // A record is 32 + 20 * 8 = 192 bytes here, and two of them from 552 end at 936, where the
        // first slot begins.
        for (int r = 0; r < 2; ++r)
            ConvertProgress(b, r, old, 552 + size_t(r) * 192, 8);
        for (int s = 0; s < PROFILE_SAVE_SLOTS; ++s)
            CopyBytes(b, slotAt(s), old, V2_HEADER + size_t(s) * V2_SLOT_SIZE, V2_SLOT_SIZE);
    } else {
        CopyBytes(b, 0, old, 0, 36);
        CopyText(b, MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, old, MAP_FOLDER);
        CopyBytes(b, ACHIEVEMENTS_LOW, old, ACHIEVEMENTS_LOW, 8);
        CopyBytes(b, KILLS, old, KILLS, 20);
        CopyText(b, CAMPAIGN_NAME, PROFILE_NAME_FIELD, old, CAMPAIGN_NAME);
        CopyText(b, SPEECH_PACK_0, PROFILE_NAME_FIELD, old, SPEECH_PACK_0);
        CopyText(b, SPEECH_PACK_1, PROFILE_NAME_FIELD, old, SPEECH_PACK_1);
        CopyBytes(b, LAUNCH_COUNT_STOP, old, LAUNCH_COUNT_STOP, 4);
        CopyBytes(b, LAUNCH_COUNT, old, LAUNCH_COUNT, 4);
        // The three records keep their layout and are copied whole. The fourth stays zero, which
        // GetCampaignProgress takes as free.
        CopyBytes(b, CAMPAIGN_PROGRESS, old, CAMPAIGN_PROGRESS, 3 * PROFILE_PROGRESS_SIZE);
        for (int s = 0; s < PROFILE_SAVE_SLOTS; ++s)
            CopyBytes(b, slotAt(s), old, V3_HEADER + size_t(s) * PROFILE_SAVE_SLOT_SIZE,
                      PROFILE_SAVE_SLOT_SIZE);
    }
    return true;
}

// Moves the state on by at most one step for each call; a caller polls until it leaves loading or
// saving. Both fallbacks to the defaults mark the profile dirty, so the next Save writes them.
ProfileState Profile::PollStorage()
{
    if (state_ == PROFILE_STATE_LOADING) {
        // A failed conversion overrides what the record reports, since the bytes it holds are of
        // no use as a version 4 block.
        const SaveDataState load = convertFailed_ ? SaveDataDamaged : blob_->LoadState();
        switch (load) {
        case SaveDataNone:
            break;
        case SaveDataOk:
        // Counts as ready: a conversion that failed has already been turned into damaged above.
        case SaveDataOtherVersion:
            state_ = PROFILE_STATE_READY;
            break;
        case SaveDataMissing:
            // A file that is there but does not inflate is damaged, not missing.
            state_ = storage_ && storage_->ExistsNamed(SaveDataBlob::FileName) ? PROFILE_STATE_DAMAGED
                                                                               : PROFILE_STATE_NEW;
            blob_->ResetBuffer();
            ResetToDefaults();
            break;
        case SaveDataDamaged:
        default:
            state_ = PROFILE_STATE_DAMAGED;
            blob_->ResetBuffer();
            ResetToDefaults();
            break;
        }
    } else if (state_ == PROFILE_STATE_SAVING) {
        // Written or failed, the write is over; a failure leaves the profile dirty for the next
        // save to try again.
        state_ = PROFILE_STATE_READY;
    }
    return state_;
}

void Profile::Save()
{
    if (!dirty_)
        return;
    // Set before the early return below, so that a refused save also reaches PollStorage as a
    // finished one.
    state_ = PROFILE_STATE_SAVING;
    if (moveAsideOnSave_) {
        // Writing now would replace the old file, so nothing is written unless it has been moved.
        // The flag stays set on failure, and the next save tries the move again.
        if (!storage_ || !storage_->MoveAsideNamed(SaveDataBlob::FileName)) {
            std::fprintf(stderr,
                         "marrowick: the profile was not saved: its old file could not be kept aside\n");
            lastSaveOk_ = false;
            return;
        }
        // Cleared before the write: even if that fails, the old file is already aside and must not
        // be moved twice.
        moveAsideOnSave_ = false;
    }
    blob_->Save();
    // The result is read straight after the call, not in PollStorage. A profile without storage
    // stays dirty but prints no message.
    lastSaveOk_ = blob_->SaveState() == SaveDataOk;
    if (lastSaveOk_)
        dirty_ = false;
    else if (storage_)
        std::fprintf(stderr, "marrowick: the profile could not be saved\n");
}

// ---- Fields --------------------------------------------------------------------------------------

int32_t Profile::I32(size_t offset) const
{
    // The block is fetched again on every access, as a load or reset may have replaced the buffer.
    const uint8_t* b = GetBlock();
    return b ? int32_t(LoadU32LE(b + offset)) : 0;
}

void Profile::SetI32(size_t offset, int32_t value)
{
    uint8_t* b = GetBlock();
    // Storing the value already there does not mark the profile dirty, so reapplying unchanged
    // options causes no write.
    if (int32_t(LoadU32LE(b + offset)) == value)
        return;
    StoreU32LE(b + offset, uint32_t(value));
    dirty_ = true;
}

std::string Profile::Text(size_t offset, size_t width, std::string_view fallback, bool path) const
{
    const uint8_t* b = GetBlock();
    if (!b)
        return std::string(fallback);
    std::string s = ReadFixedText(b + offset, width);
    // The check is made on reading, not in SetText: a refused text stays in the block, and only
    // the answer is replaced.
    if (path && !IsSafeDataPathText(s))
        return std::string(fallback);
    return s;
}

void Profile::SetText(size_t offset, size_t width, std::string_view text)
{
    uint8_t* b = GetBlock();
    // The text is first laid out as a complete field, cut and zero-filled, and then compared.
    // Setting the same overlong text twice thus changes nothing the second time.
    std::vector<uint8_t> field(width);
    WriteFixedText(field.data(), width, text);
    if (std::memcmp(b + offset, field.data(), width) == 0)
        return;
    std::memcpy(b + offset, field.data(), width);
    dirty_ = true;
}

int Profile::GetGraphicsLevel() const
{
    return std::clamp(I32(ProfileOffset::GRAPHICS_LEVEL), 0, 3);
}

int Profile::GetDifficulty() const
{
    return std::clamp(I32(ProfileOffset::DIFFICULTY), 0, 3);
}

std::string Profile::GetCampaignNameText() const
{
    return Text(ProfileOffset::CAMPAIGN_NAME, PROFILE_NAME_FIELD, PROFILE_DEFAULT_CAMPAIGN, true);
}

EngineString Profile::GetCampaignName() const
{
    return EngineString(GetCampaignNameText().c_str());
}

void Profile::SetCampaignNameText(std::string_view name)
{
    SetText(ProfileOffset::CAMPAIGN_NAME, PROFILE_NAME_FIELD, name);
}

void Profile::SetCampaignName(const EngineString& name)
{
    SetCampaignNameText(name.ToUtf8());
}

std::string Profile::GetSpeechPack(int side) const
{
    // Any side other than 0 means pack 1, here and in SetSpeechPack.
    return side == 0 ? Text(ProfileOffset::SPEECH_PACK_0, PROFILE_NAME_FIELD, PROFILE_DEFAULT_SPEECH_0, true)
                     : Text(ProfileOffset::SPEECH_PACK_1, PROFILE_NAME_FIELD, PROFILE_DEFAULT_SPEECH_1, true);
}

void Profile::SetSpeechPack(int side, std::string_view pack)
{
    SetText(side == 0 ? ProfileOffset::SPEECH_PACK_0 : ProfileOffset::SPEECH_PACK_1, PROFILE_NAME_FIELD,
            pack);
}

std::string Profile::GetMapPath() const
{
    return Text(ProfileOffset::MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, PROFILE_DEFAULT_MAP, true);
}

void Profile::SetMapPath(std::string_view path)
{
    SetText(ProfileOffset::MAP_FOLDER, PROFILE_MAP_FOLDER_FIELD, path);
}

CashOptions Profile::GetCashOptions() const
{
    CashOptions c;
    // Four 32-bit values in a row, at offsets 16, 20, 24 and 28; SetCashOptions must keep the same
    // order.
    c.blueStartCash = I32(ProfileOffset::CASH_OPTIONS);
    c.otherStartCash = I32(ProfileOffset::CASH_OPTIONS + 4);
    c.blueTurnBonus = I32(ProfileOffset::CASH_OPTIONS + 8);
    c.otherTurnBonus = I32(ProfileOffset::CASH_OPTIONS + 12);
    return c;
}

void Profile::SetCashOptions(const CashOptions& cash)
{
    SetI32(ProfileOffset::CASH_OPTIONS, cash.blueStartCash);
    SetI32(ProfileOffset::CASH_OPTIONS + 4, cash.otherStartCash);
    SetI32(ProfileOffset::CASH_OPTIONS + 8, cash.blueTurnBonus);
    SetI32(ProfileOffset::CASH_OPTIONS + 12, cash.otherTurnBonus);
}

void Profile::AddLifetimeIncome(int amount)
{
    // Saturates: a counter that wrapped would award the income achievement again never, and read
    // as a debt.
    const int64_t sum = int64_t(GetLifetimeIncome()) + amount;
    // With 2147483000 stored, adding 1000 gives 2147484000 in 64 bits and is cut to 2147483647. A
    // negative amount is held at the lower bound in the same way.
    SetI32(ProfileOffset::LIFETIME_INCOME, int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
}

// ---- Campaign progress ---------------------------------------------------------------------------

const uint8_t* Profile::FindCampaignProgress() const
{
    // Looks up the record by the name GetCampaignNameText returns, so a refused stored name finds
    // the default campaign's record. Empty records are passed over, and the first match wins.
    const uint8_t* b = GetBlock();
    const std::string name = GetCampaignNameText();
    if (!b || name.empty())
        return nullptr;
    for (int r = 0; r < PROFILE_CAMPAIGN_RECORDS; ++r) {
        const uint8_t* p = b + ProfileOffset::CAMPAIGN_PROGRESS + size_t(r) * PROFILE_PROGRESS_SIZE;
        const std::string stored = ReadFixedText(p, PROFILE_NAME_FIELD);
        if (!stored.empty() && EqualsNoCaseAscii(stored, name))
            return p;
    }
    return nullptr;
}

uint8_t* Profile::GetCampaignProgress()
{
    // The lookup is const, but the record lies in this object's own writable block, so casting the
    // const away is valid.
    if (const uint8_t* found = FindCampaignProgress())
        return const_cast<uint8_t*>(found);
    const std::string name = GetCampaignNameText();
    uint8_t* b = GetBlock();
    if (name.empty())
        return nullptr;
    for (int r = 0; r < PROFILE_CAMPAIGN_RECORDS; ++r) {
        uint8_t* p = b + ProfileOffset::CAMPAIGN_PROGRESS + size_t(r) * PROFILE_PROGRESS_SIZE;
        // A first byte of 0 is an empty name and marks a free record. All four have been searched
        // for the name by now, so claiming one cannot make a duplicate.
        if (p[0] != 0)
            continue;
        WriteFixedText(p, PROFILE_NAME_FIELD, name);
        // Clears medals and scores left in the record, so the new campaign starts from 0.
        std::memset(p + PROFILE_NAME_FIELD, 0, PROFILE_PROGRESS_SIZE - PROFILE_NAME_FIELD);
        dirty_ = true;
        return p;
    }
    // Every record holds another campaign: none is evicted, this one records nothing.
    return nullptr;
}

namespace {
bool InProgressRange(int difficulty, int mission)
{
    return difficulty >= 0 && difficulty < PROFILE_DIFFICULTIES && mission >= 0 &&
           mission < PROFILE_CAMPAIGN_MISSIONS;
}
size_t ProgressPair(int difficulty, int mission)
{
    // Eight bytes for each mission, twenty missions for each difficulty: difficulty 2, mission 5
    // gives 32 + 45 * 8 = 392 for the medal and 396 for the score. The 80 pairs end at 672, the
    // record's size. Callers must check InProgressRange first.
    return PROFILE_NAME_FIELD + size_t(difficulty * PROFILE_CAMPAIGN_MISSIONS + mission) * 8;
}
} // namespace

int Profile::GetCampaignMedal(int difficulty, int mission) const
{
    const uint8_t* p = FindCampaignProgress();
    return p && InProgressRange(difficulty, mission)
               ? int32_t(LoadU32LE(p + ProgressPair(difficulty, mission)))
               : 0;
}

int Profile::GetCampaignScore(int difficulty, int mission) const
{
    const uint8_t* p = FindCampaignProgress();
    return p && InProgressRange(difficulty, mission)
               ? int32_t(LoadU32LE(p + ProgressPair(difficulty, mission) + 4))
               : 0;
}

void Profile::SetCampaignResult(int mission, int medal, int score)
{
    const int difficulty = GetDifficulty();
    // Checked before the record is fetched, because GetCampaignProgress may claim one, and a
    // mission out of range must not use it up.
    if (!InProgressRange(difficulty, mission))
        return;
    uint8_t* p = GetCampaignProgress();
    if (!p)
        return;
    // Overwrites the earlier pair even if that was better; keeping the best result is up to the
    // caller. The raw stores bypass SetI32, so the dirty mark is set by hand.
    StoreU32LE(p + ProgressPair(difficulty, mission), uint32_t(medal));
    StoreU32LE(p + ProgressPair(difficulty, mission) + 4, uint32_t(score));
    dirty_ = true;
}

// ---- Saved battles -------------------------------------------------------------------------------

std::span<uint8_t> Profile::GetSaveSlot(int slot)
{
    // Writing through the span does not mark the profile dirty: call MarkDirty afterwards or Save
    // skips the change. The span points into the record's buffer, so take it again after a load or
    // reset.
    if (slot < 0 || slot >= PROFILE_SAVE_SLOTS)
        return {};
    return {GetBlock() + ProfileOffset::SAVE_SLOTS + size_t(slot) * PROFILE_SAVE_SLOT_SIZE,
            PROFILE_SAVE_SLOT_SIZE};
}

std::span<const uint8_t> Profile::GetSaveSlot(int slot) const
{
    const uint8_t* b = GetBlock();
    if (!b || slot < 0 || slot >= PROFILE_SAVE_SLOTS)
        return {};
    return {b + ProfileOffset::SAVE_SLOTS + size_t(slot) * PROFILE_SAVE_SLOT_SIZE, PROFILE_SAVE_SLOT_SIZE};
}

bool Profile::IsSaveSlotInUse(int slot) const
{
    const std::span<const uint8_t> s = GetSaveSlot(slot);
    // The emptiness test comes first, as a slot out of range has no bytes to read.
    return !s.empty() && LoadU32LE(s.data()) != 0;
}

void Profile::ClearSaveSlot(int slot)
{
    std::span<uint8_t> s = GetSaveSlot(slot);
    if (s.empty())
        return;
    // A slot that is already all zero is left alone, so clearing it again causes no write. The
    // whole slot is tested, not just its first word, so leftover bytes in an unused slot are still
    // wiped.
    if (std::all_of(s.begin(), s.end(), [](uint8_t v) { return v == 0; }))
        return;
    std::memset(s.data(), 0, s.size());
    dirty_ = true;
}
