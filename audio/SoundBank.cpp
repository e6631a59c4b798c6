// Sound banks.
#include "audio/SoundBank.h"

#include "audio/SoundSample.h"

// Keeps samples in a fixed array of owning slots. A slot is filled only while it is free and only
// with a sample that has loaded, so a load does not replace a sound already there; ReleaseAll
// empties all slots together, on renaming and on destruction. Deleting a sample runs its
// destructor, which detaches it from the schedulers before its data goes.
SoundBank::SoundBank(const char* name)
{
    SetUp(name);
}

SoundBank::~SoundBank()
{
    ReleaseAll();
}

void SoundBank::SetUp(const char* name)
{
    ReleaseAll();
    name_ = name ? name : "";
}

void SoundBank::ReleaseAll()
{
    for (auto& slot : slots_)
        slot.reset();
}

bool SoundBank::SlotFree(int slot) const
{
    // The range test must come first, as it guards the array access.
    return slot >= 0 && slot < kSlotCount && !slots_[slot];
}

int SoundBank::LoadSound(int slot, const char* fileName, int maxVoices, float priority, int replaceOwn)
{
    if (!SlotFree(slot))
        return 0;
    auto sample = std::make_unique<SoundSample>(maxVoices, priority, replaceOwn);
    if (!sample->LoadSound(fileName))
        return 0;
    slots_[slot] = std::move(sample);
    return 1;
}

int SoundBank::LoadStream(int slot, const char* fileName, float priority, int replaceOwn)
{
    if (!SlotFree(slot))
        return 0;
    // A stream has one decoder and one ring of buffers, which two voices could not share.
    auto sample = std::make_unique<SoundSample>(1, priority, replaceOwn);
    if (!sample->LoadStream(fileName))
        return 0;
    slots_[slot] = std::move(sample);
    return 1;
}

int SoundBank::Adopt(int slot, std::unique_ptr<SoundSample> sample)
{
    // The sample was passed by value, so a refused one is destroyed on return rather than handed
    // back.
    if (!SlotFree(slot) || !sample)
        return 0;
    slots_[slot] = std::move(sample);
    return 1;
}

SoundSample* SoundBank::Sample(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? slots_[slot].get() : nullptr;
}
