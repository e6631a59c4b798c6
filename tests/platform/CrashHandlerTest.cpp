/*
 * Makes child processes crash on purpose and checks, from the parent, the signal that ended them
 * and the report they left. A child sets its report folders after the fork, so the parent's own
 * handler settings stay untouched. The handler is expected to be installed before main, and the
 * children inherit it. Reports are found by name, which ties the search to the naming that the
 * last test checks.
 */
#include "platform/CrashHandler.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Follows the /proc/self/exe link and keeps the part after the last slash. readlink does not end
// the text with a zero, so one byte is left for it; on failure the name comes out empty.
std::string ProgramName()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    const std::string full(path);
    return full.substr(full.rfind('/') + 1);
}

// The one report in `folder`, or empty.
std::filesystem::path FindReport(const std::string& folder)
{
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = ProgramName() + ".";
        // The length check leaves room for at least one character between prefix and extension.
        // For a program p, p.1734567890.dmp gives the digits 1734567890, while p.dmp is passed
        // over.
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 &&
            name.compare(name.size() - 4, 4, ".dmp") == 0) {
            const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
                found = entry.path();
        }
    }
    return found;
}

// 0 ends in SIGSEGV, 1 in SIGABRT and any other number in SIGFPE; the case table of the first test
// relies on these numbers.
void Crash(int how)
{
    switch (how) {
    case 0: {
        // An address in the unmapped first page, hidden from the compiler.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
        break;
    }
    case 1:
        std::abort();
    default:
        raise(SIGFPE);
    }
}

// Runs a crash in a child; returns its wait status.
int CrashInChild(int how, const std::string& folder, const std::string& fallback)
{
    const pid_t child = fork();
    if (child == 0) {
        CrashHandler::SetReportFolder(folder.c_str());
        CrashHandler::SetFallbackFolder(fallback.c_str());
        Crash(how);
        // _exit skips the exit handlers and buffered output copied from the parent, so a child
        // that survived could not print test output twice.
        _exit(0); // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CrashHandlerTest, CrashWritesAReportAndEndsByTheSignal)
{
    ASSERT_NE(CrashHandler::Active(), nullptr) << "installed before main";
    const struct
    {
        int how;
        int signal;
        const char* name;
    } cases[] = {{0, SIGSEGV, "SIGSEGV"}, {1, SIGABRT, "SIGABRT"}, {2, SIGFPE, "SIGFPE"}};
    for (const auto& c : cases) {
        // Fresh folders for each case, so the report found belongs to this crash and not to the
        // one before.
        ScratchEnvironment env;
        const int status = CrashInChild(c.how, env.data, env.runtime);
        // Writing the report must not turn the crash into a normal exit: the parent still has to
        // see the signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;

        const std::filesystem::path report = FindReport(env.data);
        ASSERT_FALSE(report.empty()) << c.name;
        struct stat info
        {
        };
        ASSERT_EQ(stat(report.c_str(), &info), 0);
        // Only the owner may read or write the report.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(std::string("(") + c.name + ")"), std::string::npos)
            << text.str().substr(0, 200);
        EXPECT_NE(text.str().find("backtrace:\n"), std::string::npos);
        EXPECT_NE(text.str().find("memory map:\n"), std::string::npos);
    }
}

TEST(CrashHandlerTest, TwoCrashingThreadsWriteOneReport)
{
    ScratchEnvironment env;
    const pid_t child = fork();
    if (child == 0) {
        CrashHandler::SetReportFolder(env.data.c_str());
        std::atomic<int> ready{0};
        auto crashWhenBothReady = [&ready] {
            ++ready;
            // Both threads spin until the count reaches 2, so that their crashes fall as close
            // together as possible.
            while (ready.load() < 2) {
            }
            Crash(0);
        };
        std::thread other(crashWhenBothReady);
        crashWhenBothReady();
        other.join();
        _exit(0); // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Counted here instead of using FindReport, which returns one path even when there are two.
    int reports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(env.data))
        reports += entry.path().extension() == ".dmp" ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

TEST(CrashHandlerTest, UnwritableFolderFallsBackToTheSaveFolder)
{
    ScratchEnvironment env;
    // The first folder does not exist, so the report has to turn up in the second.
    const int status = CrashInChild(0, env.root + "/missing/folder", env.runtime);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(FindReport(env.runtime).empty());
}

TEST(CrashHandlerTest, DumpFileName)
{
    char name[512];
    ASSERT_TRUE(CrashHandler::DumpFileName("/games/x/", 1734567890L, name, sizeof name));
    EXPECT_EQ(std::string(name), "/games/x/" + ProgramName() + ".1734567890.dmp");
    // Too small for the name: the call reports failure but still ends the text within the buffer,
    // as 7 characters and the zero.
    char tiny[8];
    EXPECT_FALSE(CrashHandler::DumpFileName("/games/x/", 1L, tiny, sizeof tiny));
    EXPECT_EQ(std::string(tiny).size(), 7u);
}

} // namespace
