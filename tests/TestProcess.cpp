// Every test process gets a runtime folder of its own before any test runs. CTest runs the cases
// of one executable as parallel processes, and a real engine takes its single-instance lock by
// the window title in the runtime folder (or the save folder when there is none), so two cases
// with one title would otherwise find each other's lock and refuse to start.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class ProcessRuntimeFolder
{
public:
    ProcessRuntimeFolder()
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern =
            std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/zyfor-test-runtime-XXXXXX";
        if (mkdtemp(pattern.data())) {
            folder_ = pattern;
            setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        }
    }
    ~ProcessRuntimeFolder()
    {
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

private:
    std::string folder_;
};

const ProcessRuntimeFolder g_processRuntimeFolder;

} // namespace
