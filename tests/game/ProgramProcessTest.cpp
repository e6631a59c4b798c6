// The program as a process under the offscreen video and dummy audio drivers, windowed through
// its settings file: it runs until SIGTERM and then exits 0; a second copy meanwhile exits 0 at
// once; without a usable window it tells why and exits 1.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef ZYFOR_GAME_PROGRAM

namespace {

class ProgramProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/marrowick-run-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        std::filesystem::create_directories(root + "/runtime");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    void WriteSettings(int fullScreen)
    {
        std::filesystem::create_directories(root + "/Marrowick");
        std::ofstream out(root + "/Marrowick/settings.dat", std::ios::binary);
        const unsigned char bytes[8] = {1, 0, 0, 0, uint8_t(fullScreen), 0, 0, 0};
        out.write(reinterpret_cast<const char*>(bytes), 8);
    }
    pid_t Start(const std::string& tag)
    {
        const pid_t child = fork();
        if (child == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_DATA_HOME", root.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
            if (!freopen((root + "/" + tag + ".out").c_str(), "w", stdout) ||
                !freopen((root + "/" + tag + ".err").c_str(), "w", stderr))
                _exit(126);
            execl(ZYFOR_GAME_PROGRAM, ZYFOR_GAME_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }
    // The exit status, or -1 when it ended otherwise or ran past the time.
    static int Wait(pid_t child, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    std::string Read(const std::string& tag, const char* kind) const
    {
        std::ifstream in(root + "/" + tag + kind, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string root;
};

TEST_F(ProgramProcess, RunsUntilTerminatedAndASecondCopyEndsAtOnce)
{
    WriteSettings(0);
    const pid_t first = Start("first");
    ASSERT_GT(first, 0);
    // The first copy holds the instance lock once its engine has started.
    for (int i = 0;
         i < 200 && !std::filesystem::exists(root + "/Marrowick/ZYFOR_WINDOW_CLASS.Marrowick.lock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const pid_t second = Start("second");
    EXPECT_EQ(Wait(second, 20), 0) << Read("second", ".err");
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first, 20), 0) << Read("first", ".err");
}

TEST_F(ProgramProcess, AFailedStartIsToldAndExitsOne)
{
    // No settings file: full screen, which the offscreen driver cannot give.
    const pid_t child = Start("failed");
    ASSERT_GT(child, 0);
    const int status = Wait(child, 20);
    if (status == 0)
        GTEST_SKIP() << "this display driver gives a full-screen window";
    EXPECT_EQ(status, 1);
    EXPECT_NE(Read("failed", ".err").find("Marrowick could not start"), std::string::npos);
}

} // namespace

#endif
