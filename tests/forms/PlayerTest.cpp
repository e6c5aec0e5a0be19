/*
 * Checks the Play, Pause and Stop buttons against a player that records its calls, then the SDL
 * player by the sound it writes to a file. The button tests click or trigger, then compare enabled
 * flags and the last recorded call. The SDL tests share a fixture that sends the output into a
 * temporary folder; they open a file, play for a set time and judge the captured samples by level
 * or audible length. Reading the capture destroys the player, so a test that plays on makes a new
 * one.
 */
#include "forms/PlayerButtons.h"
#include "sound/SoundPlayer.h"

#include "tests/support/RecordingPlayer.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace tunewick {

namespace {

// Every state the buttons know, one after another, on a player without sound.
struct Step {
    const char* action;  // a button to click, or "open", "fail", "close", "end"
    const char* enabled; // Play, Pause, Stop: 1 enabled, 0 disabled
    // The latest call recorded so far, not always one made by this step: "end" adds none, so the
    // "play" before it still stands.
    const char* lastCall;
};

TEST(PlayerButtons, EnableTheCommandsEachStateAllows)
{
    // Declared before the buttons so that it is destroyed after them.
    RecordingPlayer recording;
    RecordingPlayer* player = &recording;
    PlayerButtons control;
    control.setSoundPlayer(recording);
    const auto enabled = [&] {
        std::string flags;
        // The order fixes the flags: "011" is Play disabled, Pause and Stop enabled. The helper is
        // qualified below because the local variable control hides it.
        for (const char* name : {"playButton", "pauseButton", "stopButton"})
            flags += tunewick::control(&control, name)->isEnabled() ? '1' : '0';
        return flags;
    };
    EXPECT_EQ(enabled(), "000") << "nothing open at start";

    // One sequence: a row starts in the state the row before left, so moving one changes what
    // later rows must expect. Pause toggles: a first click calls pause, a second calls play and
    // leaves Play enabled ("111"), whereas starting with Play gives "011". Stop reaches the player
    // as a pause call.
    const Step steps[] = {
        {"open", "100", "open a.mid"},  {"playButton", "011", "play"},  {"pauseButton", "111", "pause"},
        {"pauseButton", "111", "play"}, {"stopButton", "100", "pause"}, {"playButton", "011", "play"},
        {"end", "100", "play"},         {"playButton", "011", "play"},  {"pauseButton", "111", "pause"},
        {"playButton", "011", "play"},  {"fail", "000", "open a.mid"},  {"open", "100", "open a.mid"},
        {"close", "000", "close"},
    };
    for (const Step& step : steps) {
        const std::string action = step.action;
        if (action == "open" || action == "fail") {
            // Both actions record the same "open a.mid"; only the flags, "100" against "000", tell
            // success from failure.
            player->opens = action == "open";
            control.open(FilePath("a.mid"));
        } else if (action == "close") {
            control.closeFile();
        } else if (action == "end") {
            player->finish();
        } else {
            QTest::mouseClick(tunewick::control(&control, step.action), Qt::LeftButton);
        }
        EXPECT_EQ(enabled(), step.enabled) << "after " << action;
        EXPECT_EQ(player->calls.last(), step.lastCall) << "after " << action;
    }
}

// A menu that shares the buttons' commands plays through them and is enabled as they are.
TEST(PlayerButtons, SharedCommandsRunAndFollowTheButtons)
{
    RecordingPlayer recording;
    PlayerButtons control;
    control.setSoundPlayer(recording);
    QAction play;
    QAction pause;
    QAction stop;
    control.setCommands(play, pause, stop);
    // A new QAction starts enabled, so this shows that handing the actions over already brings
    // them in line with the buttons.
    EXPECT_FALSE(play.isEnabled());
    control.open(FilePath("a.mid"));
    EXPECT_TRUE(play.isEnabled());
    EXPECT_FALSE(stop.isEnabled());
    play.trigger();
    EXPECT_EQ(recording.calls.last(), "play");
    EXPECT_FALSE(tunewick::control(&control, "playButton")->isEnabled());
    EXPECT_TRUE(pause.isEnabled() && stop.isEnabled());
    QTest::mouseClick(tunewick::control(&control, "stopButton"), Qt::LeftButton);
    EXPECT_EQ(recording.calls.last(), "pause");
    EXPECT_TRUE(play.isEnabled());
    EXPECT_FALSE(stop.isEnabled());
}

TEST(PlayerButtons, DisabledButtonsIgnoreClicks)
{
    RecordingPlayer recording;
    RecordingPlayer* player = &recording;
    PlayerButtons control;
    control.setSoundPlayer(recording);
    for (const char* name : {"playButton", "pauseButton", "stopButton"})
        QTest::mouseClick(tunewick::control(&control, name), Qt::LeftButton);
    EXPECT_TRUE(player->calls.isEmpty());
}

// The real player, captured through SDL's disk driver: float stereo at 44100 Hz.
class SdlPlayer : public testing::Test {
protected:
    SdlPlayer()
    {
        // SDL takes the driver and the output path from the environment when it opens its audio,
        // so both are set before the player is made. They hold for the whole process; the next
        // fixture overwrites the path with its own.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", folder.file("capture.raw"));
        player = makeSdlSoundPlayer();
    }

    QByteArray write(const char* name, const QByteArray& bytes)
    {
        writeBytes(folder.file(name), bytes);
        return folder.file(name);
    }

    // Keeps the event loop running, so a finished notice bound for the UI thread can arrive
    // meanwhile; a plain sleep would hold it back.
    static void runFor(int milliseconds) { QTest::qWait(milliseconds); }

    // As 16-bit samples: the output is fed floats.
    qint64 capturedBytes() const
    {
        // Scaled from the raw float size so that the result can serve as an offset into what
        // capture() returns.
        return soundfiles::capture16Bytes(QFile(QString::fromLocal8Bit(folder.file("capture.raw"))).size());
    }

    // Closes the device, so the capture is complete.
    QByteArray capture()
    {
        player.reset();
        return soundfiles::capture16(readBytes(folder.file("capture.raw")));
    }

    // Seconds of audible sound: 10 ms windows whose RMS is above a quiet floor.
    static double audibleSeconds(const QByteArray& capture)
    {
        // 10 ms at 44100 Hz is 441 frames of 4 bytes (16-bit stereo), so a window is 1764 bytes. A
        // shorter rest at the end is not counted.
        constexpr qsizetype window = qsizetype{441} * 4;
        double seconds = 0;
        for (qsizetype at = 0; at + window <= capture.size(); at += window)
            if (soundfiles::level(capture.mid(at, window)).rms > 1000)
                seconds += 0.01;
        return seconds;
    }

    // Declared before the player, so it is destroyed after it, once the capture file inside is no
    // longer being written.
    TempFolder folder;
    std::unique_ptr<SoundPlayer> player;
};

TEST_F(SdlPlayer, MidiAndWaveFilesPlayAudibly)
{
    for (const auto& [name, bytes] : {std::pair{"tone.mid", soundfiles::midi(2)}, {"tone.wav", soundfiles::wave(2)}}) {
        if (!player)
            player = makeSdlSoundPlayer();
        // As after the Open dialog: the soundfont loaded meanwhile.
        player->prepare();
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPrepared(); }, 30000));
        ASSERT_TRUE(player->open(FilePath(write(name, bytes)))) << name << ": " << player->errorText().toStdString();
        player->play();
        EXPECT_TRUE(player->isPlaying());
        runFor(600);
        const soundfiles::Level level = soundfiles::level(capture());
        // MIDI at FluidSynth's own gain: its player gives this note a peak of 840 and an RMS of 245.
        const bool midi = QByteArray(name).endsWith(".mid");
        EXPECT_GT(level.peak, midi ? 500 : 2000) << name;
        EXPECT_GT(level.rms, midi ? 100 : 300) << name;
    }
}

TEST_F(SdlPlayer, PauseGivesSilenceAndPlayGoesOn)
{
    ASSERT_TRUE(player->open(FilePath(write("tone.wav", soundfiles::wave(3)))));
    player->play();
    runFor(300);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    const qint64 atPause = capturedBytes();
    runFor(500);
    player->play();
    runFor(300);
    const QByteArray all = capture();
    // Skip what was mixed before the pause took effect and what stdio had not yet written.
    constexpr qint64 margin = 44100 * 4 / 5;
    // 44100 * 4 / 5 is 35280 bytes, or 0.2 s, so this slice runs from 0.2 to 0.4 s after the mark,
    // inside the 0.5 s pause.
    const QByteArray paused = all.mid(atPause + margin, 44100 * 4 / 5);
    // mid() returns less when the capture is too short, and silence for want of data would prove
    // nothing.
    ASSERT_EQ(paused.size(), 44100 * 4 / 5);
    EXPECT_EQ(soundfiles::level(paused).peak, 0);
    EXPECT_GT(soundfiles::level(all.mid(all.size() - 44100)).peak, 2000) << "resumed";
}

TEST_F(SdlPlayer, PlayAfterAPauseContinuesAndAfterTheEndStartsOver)
{
    ASSERT_TRUE(player->open(FilePath(write("tone.wav", soundfiles::wave(0.6)))));
    int finished = 0;
    bool onUiThread = false;
    player->setFinishedHandler([&] {
        ++finished;
        onUiThread = QThread::currentThread() == qApp->thread();
    });
    player->play();
    runFor(300);
    player->pause();
    runFor(300);
    EXPECT_EQ(finished, 0);
    player->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(player->isPlaying());
    runFor(100);
    // 0.6 s in all: Play after the pause went on from where it was.
    const QByteArray once = capture();
    // Starting over after the pause would give about 0.3 + 0.6 = 0.9 s, outside the tolerance.
    EXPECT_NEAR(audibleSeconds(once), 0.6, 0.15);

    // The capture above destroyed the player and its handler with it, so file and handler are set
    // again. The 1.2 s below counts this player's two runs alone.
    player = makeSdlSoundPlayer();
    ASSERT_TRUE(player->open(FilePath(write("tone.wav", soundfiles::wave(0.6)))));
    finished = 0;
    player->setFinishedHandler([&] { ++finished; });
    for (int run = 1; run <= 2; ++run) {
        player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished >= run; }, 5000)) << "run " << run;
    }
    EXPECT_EQ(finished, 2);
    EXPECT_NEAR(audibleSeconds(capture()), 1.2, 0.2) << "Play after the end starts from the beginning";
}

TEST_F(SdlPlayer, ClosingSilencesAndIgnoresTheHaltNotice)
{
    ASSERT_TRUE(player->open(FilePath(write("tone.wav", soundfiles::wave(2)))));
    int finished = 0;
    player->setFinishedHandler([&] { ++finished; });
    player->play();
    runFor(200);
    player->close();
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->open(FilePath(write("tone2.wav", soundfiles::wave(2)))));
    // Gives a late notice time to arrive. The second file is opened but not played, so a count
    // here could come only from the first.
    runFor(200);
    EXPECT_EQ(finished, 0) << "the halted sound's notice must not count for the next one";
}

struct BadFile {
    const char* name;
    QByteArray bytes; // written unless the case is a missing file
    bool exists;
    const char* error; // %1: the file's path
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class SdlPlayerBadFiles : public SdlPlayer, public testing::WithParamInterface<BadFile> {};

TEST_P(SdlPlayerBadFiles, FailWithOurReasonAndPlayNothing)
{
    const BadFile& c = GetParam();
    const QByteArray path = c.exists ? write(c.name, c.bytes) : folder.file(c.name);
    EXPECT_FALSE(player->open(FilePath(path)));
    EXPECT_EQ(player->errorText(), QString::fromLatin1(c.error).arg(QString::fromLocal8Bit(path)));
    player->play();
    EXPECT_FALSE(player->isPlaying());
}

// The preview refuses what the export refuses, in words of playing: nothing is exported.
constexpr char kNotSound[] = "Cannot play %1: it is neither a MIDI file nor a sound file Tunewick can read";

// The extension does not decide the reason: "garbage.mid" and "notes.mid" count as no sound at
// all, while "still.mid" is read as MIDI and refused for having no notes.
INSTANTIATE_TEST_SUITE_P(
    Files, SdlPlayerBadFiles,
    testing::Values(
        BadFile{"missing.mid", "", false, "Cannot read %1: No such file or directory"},
        BadFile{"garbage.mid", QByteArray::fromHex("8f3e99a1c4d2e00b7766554433221100ffeeddcc"), true, kNotSound},
        BadFile{"empty.wav", "", true, kNotSound},
        BadFile{"notes.mid", "These are not the notes you are looking for.\n", true, kNotSound},
        // An instrument and a volume set, and no note struck.
        BadFile{"still.mid",
                QByteArray::fromHex("4D546864000000060000000100604D54726B0000001000C01300B0077F8300B0074000FF2F00"),
                true, "%1 has no notes to play"},
        BadFile{"cut.wav", soundfiles::wave(1).left(30), true,
                "Cannot play %1: it is damaged, or a kind of sound file Tunewick cannot read"}),
    [](const testing::TestParamInfo<BadFile>& info) {
        // GoogleTest takes only letters, digits and underscores here, so "missing.mid" becomes
        // "missingmid". A name without a dot would make erase throw, as find then returns npos.
        std::string name = info.param.name;
        name.erase(name.find('.'), 1);
        return name;
    });

TEST_F(SdlPlayer, APipeOrADeviceIsRefusedWithoutReadingIt)
{
    ASSERT_EQ(mkfifo(folder.file("pipe.mid").constData(), 0600), 0);
    // Opening a pipe that has no writer would block and /dev/zero never ends, so the kind of file
    // must be checked before any reading for this loop to finish.
    for (const QByteArray& path : {folder.file("pipe.mid"), QByteArray("/dev/zero")}) {
        EXPECT_FALSE(player->open(FilePath(path))) << path.constData();
        EXPECT_TRUE(player->errorText().startsWith("Not a file: ")) << player->errorText().toStdString();
    }
}

} // namespace

} // namespace tunewick
