// What loading the sound libraries does to the process beyond making sound.
#include "sound/FluidSynth.h"
#include "sound/SoundPlayer.h"
#include "sound/SoundTail.h"

#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace tunewick {

namespace {

// What the process writes to its standard error while act runs.
template <typename Act>
QByteArray standardErrorOf(Act act)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "no pipe";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    act();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(pipeEnds[1]);
    QByteArray written;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, n);
    close(pipeEnds[0]);
    return written;
}

TEST(SoundLibraries, FluidSynthLogsNothingOnStandardError)
{
    ASSERT_TRUE(fluidSynth().error.isEmpty()) << fluidSynth().error.toStdString();
    // The library our loader opened, found again without opening another.
    void* handle = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using Log = int (*)(int, const char*, ...);
    auto* log = reinterpret_cast<Log>(dlsym(handle, "fluid_log"));
    ASSERT_NE(log, nullptr);
    const QByteArray written = standardErrorOf([log] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            log(level, "%s", "a message nobody reads");
    });
    dlclose(handle);
    EXPECT_EQ(written, "");
}

// SDL's own handlers would take Ctrl+C and the session's TERM from Qt and the program.
TEST(SoundLibraries, SdlLeavesTheSignalsAlone)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    const std::unique_ptr<SoundPlayer> player = makeSdlSoundPlayer();
    ASSERT_TRUE(player->open(FilePath("tone.wav")));
    player->play();
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current = {};
        ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
    }
    player->close();
}

// The end rule's own figure, written here on its own: a note that never ends sounds for at
// most two seconds after the last event.
TEST(SoundTailEnd, ComesAtMostTwoSecondsAfterTheLastEvent)
{
    constexpr double kRate = 44100;
    constexpr int kBlock = 441; // a hundredth of a second
    const std::vector<float> loud(std::size_t(kBlock) * 2, 0.5f);
    SoundTail tail(kRate);
    int blocks = 0;
    while (blocks < 1000 && !tail.diedAway(loud.data(), kBlock, 2))
        ++blocks;
    EXPECT_LE((blocks + 1) * kBlock, int(2.0 * kRate));
}

} // namespace

} // namespace tunewick
