// The program itself, started as the shell starts it, on a simulated chassis from a chassis file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace sfptest {
namespace {

// Writes the chassis JSON to a folder named after this process's id, so that concurrent test
// processes do not share a file. It then runs the program through the shell with the simulated
// chassis, the simulator library path and Qt's offscreen platform, and discards all of the
// program's output. The folder is removed whatever the result. Returns the exit code, or -1 when
// the program did not end by calling exit, e.g. when a signal killed it.
int runProgramOn(const std::string& chassisJson) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("sfp-program-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto chassisFile = folder / "chassis.json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the program starts.
    std::ofstream(chassisFile) << chassisJson;
    const std::string command = "env KQ7120_SIM_CHASSIS='" + chassisFile.string() + "' LD_LIBRARY_PATH='" +
                                SFP_SIM_LIBRARY_DIR + "' QT_QPA_PLATFORM=offscreen '" + SFP_PROGRAM +
                                "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(folder);
    // An exit status holds only eight bits, which is why the test below compares against a low
    // byte.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, WithoutAModuleItEndsWithTheLowByteOfTheNotFoundStatus) {
    constexpr int notFoundLowByte = 0x11;  // VI_ERROR_RSRC_NFOUND, 0xBFFF0011
    // An empty module list and a chassis holding only a foreign module must both end with the same
    // not-found byte.
    EXPECT_EQ(runProgramOn(R"({"interface": "VXI", "modules": []})"), notFoundLowByte);
    EXPECT_EQ(
        runProgramOn(
            R"({"interface": "VXI", "modules": [{"model": "foreign", "logicalAddress": 8, "slot": 1}]})"),
        notFoundLowByte);
}

}  // namespace
}  // namespace sfptest
