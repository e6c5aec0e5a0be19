// A window export stopped by real signals sent to its process.
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The parameter is the number of the signal to send.
class WindowExportSignal : public testing::TestWithParam<int> {};

TEST_P(WindowExportSignal, EndsTheProgramAsAskedLeavingTheOldOutputAndNothingElse)
{
    const TempFolder folder;
    writeBytes("long.mid", soundfiles::midiTune(240));
    writeBytes("out.mp3", "the old file");
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t window = fork();
    ASSERT_GE(window, 0);
    if (window == 0) {
        // The child's standard output becomes the pipe, and execl keeps the process id, so the
        // signal sent later reaches the window itself.
        dup2(said[1], 1);
        close(said[0]);
        execl(TUNEWICK_EXPORTING_WINDOW, TUNEWICK_EXPORTING_WINDOW, "long.mid", "out.mp3", nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see the end of the pipe if the
    // window died early.
    close(said[1]);
    QByteArray told;
    char buffer[64];
    // A read may split the word, such as "expor" and then "ting", so the pieces are gathered
    // before searching.
    while (!told.contains("exporting")) {
        const ssize_t got = read(said[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        told.append(buffer, got);
    }
    close(said[0]);
    ASSERT_TRUE(told.contains("exporting")) << told.toStdString();
    ::kill(window, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(window, &status, 0), window);
    // The window has to die of the signal; exiting with a status of its own does not count.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(readBytes("out.mp3"), "the old file");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    // The window's preference file is no export leftover. Everything else is, even after SIGKILL,
    // which lets no clean-up code run.
    names.erase("twpref.dat");
    EXPECT_EQ(names, (std::set<std::string>{"long.mid", "out.mp3"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowExportSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
