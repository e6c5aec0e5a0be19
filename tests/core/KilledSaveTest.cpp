#include "core/PreferenceLines.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Lines whose text is the same at every save of one kind, so a half-written file shows.
QByteArray storedText(char fill)
{
    tunewick::PreferenceLines lines;
    lines.writeLine(2, QByteArray(qsizetype{32} * 1024, fill));
    lines.writeLine(4, QByteArray(qsizetype{32} * 1024, fill));
    return lines.text();
}

// A process saving in a tight loop is killed at random moments; after every kill the file is
// exactly the old text or the new one, never a mixture or a stump.
TEST(KilledSave, LeavesTheOldOrTheNewFileWhole)
{
    TempFolder folder;
    const QByteArray path = folder.file("twpref.dat");
    const QByteArray first = storedText('a');
    const QByteArray second = storedText('b');
    writeBytes(path, first);
    std::mt19937 random(42);
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            tunewick::PreferenceLines lines;
            for (int i = 0;; ++i) {
                lines.load(path);
                lines.writeLine(2, QByteArray(qsizetype{32} * 1024, i % 2 ? 'a' : 'b'));
                lines.writeLine(4, QByteArray(qsizetype{32} * 1024, i % 2 ? 'a' : 'b'));
                lines.save(path);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        ::kill(saver, SIGKILL);
        int status = 0;
        waitpid(saver, &status, 0);
        const QByteArray now = readBytes(path);
        ASSERT_TRUE(now == first || now == second) << "after kill " << kill << ": " << now.size() << " bytes";
    }
    // A kill between Qt's linking of the new text under a temporary name and its rename can
    // leave that temporary behind; nothing else may appear.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "twpref.dat" || name.starts_with("twpref.dat.")) << name;
    }
}

} // namespace
