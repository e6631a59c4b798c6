// C-locale formatting through a locale object of its own (POSIX uselocale), so the process
// locale is never changed.
#include "platform/gpu/GpuTextFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace {

locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

int GpuFormatTextV(char* buffer, size_t size, const char* format, va_list args)
{
    locale_t c = CLocale();
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    int n = std::vsnprintf(buffer, size, format, args);
    if (c)
        uselocale(previous);
    return n;
}

int GpuFormatText(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = GpuFormatTextV(buffer, size, format, args);
    va_end(args);
    return n;
}
