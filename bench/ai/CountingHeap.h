// The bench binary's own count of the heap bytes held by operator new, over every thread: the
// bytes held now and the most held since the last mark.
#pragma once

#include <cstddef>

namespace countingheap {

size_t HeldNow();
// The peak starts again from the bytes held now.
void MarkPeak();
size_t PeakSinceMark();

} // namespace countingheap
