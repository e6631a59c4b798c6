// Replaces the global operator new and delete of the bench binary so every allocation made
// through them, on any thread, is counted by its usable size.
#include "CountingHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// All the new forms end in Take, which allocates and has Took add the block to the held total and
// raise the peak; all the delete forms end in Gave, which subtracts the block and frees it. Both
// totals are shared by all threads and constant-initialised, so allocations made during static
// construction count too. Relaxed order is enough because the totals guard no other data. Direct
// malloc calls are not counted.
std::atomic<size_t> g_held{0};
std::atomic<size_t> g_peak{0};

void Took(void* p)
{
    if (!p)
        return;
    const size_t size = malloc_usable_size(p);
    // fetch_add returns the total before the addition, so size is added again to get the total
    // this block produced.
    const size_t now = g_held.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak. With now at 140 and peak at 120, a thread storing 150 first
    // makes the retry see 150 and stop, so a higher peak is not overwritten.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
        ;
}

void Gave(void* p)
{
    if (!p)
        return;
    // The size must be read before the free. It is the same measure Took added, so the sizes
    // passed to sized deletes are not needed.
    g_held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void* Take(size_t size, size_t align = 0)
{
    // malloc(0) may return null, which the throwing forms would take for a failure.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // malloc already meets alignments up to max_align_t. Blocks from either branch can go to
    // std::free, so Gave need not tell them apart.
    if (align > alignof(std::max_align_t)) {
        if (posix_memalign(&p, align, size) != 0)
            p = nullptr;
    } else
        p = std::malloc(size);
    Took(p);
    return p;
}

} // namespace

namespace countingheap {

size_t HeldNow()
{
    return g_held.load(std::memory_order_relaxed);
}
void MarkPeak()
{
    g_peak.store(g_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
size_t PeakSinceMark()
{
    // Before the first mark this is the peak since the program started.
    return g_peak.load(std::memory_order_relaxed);
}

} // namespace countingheap

void* operator new(size_t size)
{
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t align)
{
    if (void* p = Take(size, size_t(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align)
{
    if (void* p = Take(size, size_t(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // A null from Take goes straight to the caller as the nothrow failure result; Took leaves the
    // totals alone for it.
    return Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Take(size, size_t(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return Take(size, size_t(align));
}
void operator delete(void* p) noexcept
{
    Gave(p);
}
void operator delete[](void* p) noexcept
{
    Gave(p);
}
void operator delete(void* p, size_t) noexcept
{
    Gave(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Gave(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Gave(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Gave(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    Gave(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    Gave(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Gave(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Gave(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Gave(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Gave(p);
}
