// The crash handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a text report
// (signal, fault address, thread, backtrace, memory map) to "<folder><program>.<time>.dmp",
// mode 0600, and re-raises the signal with its default action so the process ends by it and
// the shell sees the crash. The folder is the program's folder; when that is not writable the
// report goes to the fallback folder (the save folder). Nothing is prompted and no memory
// contents are written.
//
// A static initialiser installs it before main runs. Every call inside the signal handler is
// async-signal-safe; paths are prepared beforehand.
#pragma once

class CrashHandler
{
public:
    // Makes `handler` the active one and installs the signal actions (with an alternate
    // signal stack for the calling thread).
    static void Install(CrashHandler* handler);
    // Restores the previous signal actions.
    static void Uninstall();
    static CrashHandler* Active();

    // Where reports go first (default: the program's folder) and when that fails.
    static void SetReportFolder(const char* folder);
    static void SetFallbackFolder(const char* folder);
    // Gives the calling thread an alternate signal stack, so a stack overflow is reported too.
    static void PrepareThread();

    // "<folder><program>.<seconds>.dmp" into `out` (size bytes); false when it does not fit.
    static bool DumpFileName(const char* folder, long seconds, char* out, int size);

    // The handler itself (public for the sigaction record).
    static void Filter(int signal, void* info, void* context);
};
