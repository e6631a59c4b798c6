// printf-style formatting in the C locale, whatever the process locale is: shader text must
// print 0.5 as "0.500000", never "0,500000".
#pragma once

#include <cstdarg>
#include <cstddef>

// As vsnprintf: writes at most size bytes including the NUL and returns the length the whole
// text would have (negative on a format error).
int GpuFormatTextV(char* buffer, size_t size, const char* format, va_list args);
int GpuFormatText(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
