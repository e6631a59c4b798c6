// SoundBank: a named set of 64 sample slots; the game keeps its sounds in banks and plays
// them by slot.
#pragma once

#include <memory>
#include <string>

class SoundSample;

class SoundBank
{
public:
    static constexpr int kSlotCount = 64;

    SoundBank() = default;
    explicit SoundBank(const char* name);
    virtual ~SoundBank();
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // Names the bank and empties every slot.
    void SetUp(const char* name);
    // Deletes every sample.
    void ReleaseAll();

    // A sound decoded whole into a free slot 0..63; 0 (slot left empty) when the slot is out
    // of range or taken or the file does not load.
    int LoadSound(int slot, const char* fileName, int maxVoices, float priority, int replaceOwn);
    // A streamed sound; it always has a maximum of one voice.
    int LoadStream(int slot, const char* fileName, float priority, int replaceOwn);
    // Puts a sample made elsewhere into a free slot (the bank owns it from then on).
    int Adopt(int slot, std::unique_ptr<SoundSample> sample);

    // The slot's sample, null when empty or out of range.
    SoundSample* Sample(int slot) const;
    const std::string& Name() const { return name_; }

private:
    bool SlotFree(int slot) const;

    std::string name_;
    std::unique_ptr<SoundSample> slots_[kSlotCount];
};
