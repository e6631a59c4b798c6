/*
 * Catches fatal signals and writes a text report with the signal, fault address, thread, backtrace
 * and memory map, then lets the process die by the same signal. A static object installs the
 * handlers at start-up and restores the previous ones at exit. Whatever the handler needs, such as
 * paths, the program name and an alternate stack, is prepared beforehand in static storage,
 * because a crashed process cannot rely on the heap or stdio. The report goes to the main folder,
 * or to the fallback folder if no file can be opened there. Threads other than the installing one
 * must call PrepareThread to get their own alternate stack.
 */
#include "platform/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kPathMax = 4096;
constexpr size_t kAltStackSize = 64 * 1024;

CrashHandler* g_active = nullptr;
// Set by the first crashing thread and never cleared, so a process writes at most one report.
std::atomic_flag g_writing = ATOMIC_FLAG_INIT;
// Runs parallel to kSignals: entry i holds the action that Uninstall puts back for kSignals[i].
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
char g_folder[kPathMax];
char g_fallback[kPathMax];
char g_program[256] = "zyfor";
alignas(16) char g_mainAltStack[kAltStackSize];

// Truncates to size - 1 characters and always terminates; a null source gives an empty string.
void CopyText(char* to, int size, const char* from)
{
    int i = 0;
    for (; from && from[i] && i < size - 1; ++i)
        to[i] = from[i];
    to[i] = '\0';
}

void CopyFolder(char* to, const char* from)
{
    // The limit is one less than the array, which leaves room for the added slash and its
    // terminator. An empty folder stays empty, which OpenReport takes as not set.
    CopyText(to, kPathMax - 1, from);
    const size_t n = std::strlen(to);
    if (n > 0 && to[n - 1] != '/') {
        to[n] = '/';
        to[n + 1] = '\0';
    }
}

// Splits the executable's path at its last slash: "/opt/game/app" gives program "app" and folder
// "/opt/game/". If the link cannot be read, the defaults stay.
void ReadProgramPath()
{
    char path[kPathMax];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return;
    CopyText(g_program, sizeof g_program, slash + 1);
    slash[1] = '\0';
    CopyText(g_folder, kPathMax, path);
}

void WriteAll(int fd, const char* text, size_t n)
{
    // write may accept fewer bytes than asked, so the rest is sent again. An error or a zero
    // result gives up silently, as a crashing process has nowhere to report it.
    while (n > 0) {
        const ssize_t w = write(fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

// Unsigned in base 10 or 16, without stdio.
void WriteNumber(int fd, unsigned long long value, int base)
{
    char digits[32];
    int n = 0;
    // Digits come out lowest first and are reversed below; running the body at least once makes 0
    // print as "0". In base 16, 255 becomes "0xff".
    do {
        const int d = static_cast<int>(value % static_cast<unsigned>(base));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= static_cast<unsigned>(base);
    } while (value && n < 32);
    char out[34];
    int o = 0;
    if (base == 16) {
        out[o++] = '0';
        out[o++] = 'x';
    }
    while (n)
        out[o++] = digits[--n];
    WriteAll(fd, out, static_cast<size_t>(o));
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

int OpenReport(const char* folder, long seconds, char* path)
{
    // An empty folder is refused, as the name would otherwise land in the working directory.
    if (!folder[0] || !CrashHandler::DumpFileName(folder, seconds, path, kPathMax))
        return -1;
    // A link planted under the report's name is not followed.
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void WriteReport(int fd, int signal, const siginfo_t* info)
{
    WriteText(fd, "Zyfor crash report\nprogram: ");
    WriteText(fd, g_program);
    WriteText(fd, "\nsignal: ");
    WriteNumber(fd, static_cast<unsigned>(signal), 10);
    WriteText(fd, " (");
    WriteText(fd, SignalName(signal));
    WriteText(fd, ")\naddress: ");
    WriteNumber(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    WriteText(fd, "\nthread: ");
    WriteNumber(fd, static_cast<unsigned long long>(syscall(SYS_gettid)), 10);
    WriteText(fd, "\nbacktrace:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor, unlike backtrace_symbols, which allocates its result.
    backtrace_symbols_fd(frames, count, fd);
    WriteText(fd, "memory map:\n");
    // The mappings let the raw backtrace addresses be matched to the modules loaded at the time.
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(maps, buffer, sizeof buffer)) > 0)
            WriteAll(fd, buffer, static_cast<size_t>(n));
        close(maps);
    }
}

void Handler(int signal, siginfo_t* info, void* context)
{
    CrashHandler::Filter(signal, info, context);
}

CrashHandler g_handler;

struct AutoInstall
{
    AutoInstall() { CrashHandler::Install(&g_handler); }
    ~AutoInstall() { CrashHandler::Uninstall(); }
};

} // namespace

bool CrashHandler::DumpFileName(const char* folder, long seconds, char* out, int size)
{
    // "%s%s.%ld.dmp" with the folder (ending in '/'), the program's file name and the time.
    char number[24];
    int n = 0;
    bool negative = seconds < 0;
    // Negating in unsigned arithmetic also works for the smallest long, whose positive value does
    // not fit in a long.
    unsigned long v =
        negative ? 0UL - static_cast<unsigned long>(seconds) : static_cast<unsigned long>(seconds);
    do {
        number[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 22);
    int o = 0;
    // Counts characters that do not fit as well, so o ends as the full length. "/tmp/zyfor.5.dmp"
    // has 16 characters: size 17 succeeds, while 16 truncates and returns false.
    auto put = [&](char c) {
        if (o < size - 1)
            out[o] = c;
        ++o;
    };
    for (const char* c = folder; *c; ++c)
        put(*c);
    for (const char* c = g_program; *c; ++c)
        put(*c);
    put('.');
    if (negative)
        put('-');
    while (n)
        put(number[--n]);
    for (const char* c = ".dmp"; *c; ++c)
        put(*c);
    if (size <= 0)
        return false;
    out[o < size ? o : size - 1] = '\0';
    return o < size;
}

void CrashHandler::Install(CrashHandler* handler)
{
    // A repeated call swaps the active handler and leaves the signal actions alone; saving them
    // again would record our own Handler as the previous one.
    g_active = handler;
    if (g_installed)
        return;
    ReadProgramPath();
    // backtrace() loads libgcc on first use: do that now, not inside the handler.
    void* warm[2];
    backtrace(warm, 2);
    stack_t stack{};
    stack.ss_sp = g_mainAltStack;
    stack.ss_size = kAltStackSize;
    // An alternate stack belongs to the calling thread. It lets the handler run after a stack
    // overflow, when the normal stack has no room left.
    sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = &Handler;
    // No SA_RESETHAND: the disposition is process-wide, so resetting it at the first crash
    // would let a second crashing thread end the process before the report is written. The
    // handler restores the default action itself before it re-raises. The crash signals stay
    // blocked while a report is written, so a fault inside the handler ends the process at
    // once instead of re-entering it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

void CrashHandler::Uninstall()
{
    if (!g_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
    g_active = nullptr;
}

CrashHandler* CrashHandler::Active()
{
    return g_active;
}

// The first Install sets this folder from the executable's path, so a call made before it is
// overwritten.
void CrashHandler::SetReportFolder(const char* folder)
{
    CopyFolder(g_folder, folder);
}

void CrashHandler::SetFallbackFolder(const char* folder)
{
    CopyFolder(g_fallback, folder);
}

void CrashHandler::PrepareThread()
{
    // Thread-local, so repeated calls on one thread keep the stack already registered.
    thread_local char* stackMemory = nullptr;
    if (stackMemory)
        return;
    stackMemory = new char[kAltStackSize];
    stack_t stack{};
    stack.ss_sp = stackMemory;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

void CrashHandler::Filter(int signal, void* infoPointer, void* /*context*/)
{
    const siginfo_t* info = static_cast<const siginfo_t*>(infoPointer);
    // Without an active handler, both branches are skipped and the signal simply takes its default
    // action.
    if (g_active && !g_writing.test_and_set()) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char path[kPathMax];
        int fd = OpenReport(g_folder, static_cast<long>(now.tv_sec), path);
        if (fd < 0)
            fd = OpenReport(g_fallback, static_cast<long>(now.tv_sec), path);
        if (fd >= 0) {
            WriteReport(fd, signal, info);
            close(fd);
            WriteText(STDERR_FILENO, "crash report written to ");
            WriteText(STDERR_FILENO, path);
            WriteText(STDERR_FILENO, "\n");
        }
    } else if (g_active) {
        // Another thread is writing its report and will end the process.
        for (;;)
            pause();
    }
    // End by the signal itself, so the exit status shows the crash.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Inside the handler this signal is blocked, so it stays pending and ends the process once the
    // handler returns.
    raise(signal);
}

namespace {
// Defined after g_handler, and so constructed later, because its constructor passes that object's
// address to Install.
AutoInstall g_autoInstall;
}
