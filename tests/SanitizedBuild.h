// Whether this test binary was built with a sanitizer. Long sweeps and whole games take a
// smaller share of their cases there: the instrumented code runs several times slower and the
// point of those builds is the memory and thread checks, not the breadth of the sweep.
#pragma once

namespace testbuild {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace testbuild
