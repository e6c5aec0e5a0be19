/*
 * Renders small MIDI songs to 16-bit stereo bytes in memory and checks their loudness, length and
 * ending. Songs built by the test support go through a MidiSong on the fixture's synthesizer, and
 * the bytes are measured with soundfiles::level or the length helpers here. Loudness is judged
 * against two references: FluidSynth driven directly through its library, and its command-line
 * player writing a raw file. Levels are compared as decibel ratios with a tolerance, not sample by
 * sample. Without a soundfont the fixture skips its tests.
 */
#include "sound/MidiSynth.h"

#include "sound/FluidSynth.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace tunewick {

namespace {

constexpr qsizetype kRate = 44100;
constexpr qsizetype kBlock = 512;
// Bytes in a second, not frames: 44100 frames of two 2-byte samples make 176400. Sizes and offsets
// into the rendered arrays are in this unit.
constexpr qsizetype kSecond = kRate * 4;

double decibels(double ratio)
{
    // The factor is 20 because the ratios are of amplitudes: equal levels give 0, and a tolerance
    // of 1.5 dB allows a ratio of about 1.19.
    return 20 * std::log10(ratio);
}

// The whole song as 16-bit stereo, block by block as the output asks for it.
QByteArray renderSong(MidiSong& song)
{
    QByteArray out;
    std::vector<qint16> block(size_t(2 * kBlock));
    song.start();
    // The size limit, a minute of sound, keeps a song that never reports its end from looping
    // forever. A block is appended only when render() returns true, always whole: 512 frames, 2048
    // bytes.
    while (song.render(block.data(), int(kBlock)) && out.size() < 60 * kSecond)
        out.append(reinterpret_cast<const char*>(block.data()), 4 * kBlock);
    return out;
}

// FluidSynth on its own, as its command-line player renders a file: default settings, the
// same soundfont, until its player is done.
QByteArray referenceRender(const QByteArray& midi)
{
    const FluidSynthLibrary& fluid = fluidSynth();
    fluid_settings_t* settings = fluid.new_fluid_settings();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", double(kRate));
    fluid_synth_t* synth = fluid.new_fluid_synth(settings);
    fluid.fluid_synth_sfload(synth, findSoundFont().constData(), 1);
    fluid_player_t* player = fluid.new_fluid_player(synth);
    fluid.fluid_player_add_mem(player, midi.constData(), size_t(midi.size()));
    fluid.fluid_player_play(player);
    QByteArray out;
    std::vector<float> left(size_t{kBlock});
    std::vector<float> right(size_t{kBlock});
    // The player's state is checked once per block, so the result is a whole number of blocks,
    // with the same one-minute limit as renderSong().
    while (fluid.fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && out.size() < 60 * kSecond) {
        fluid.fluid_synth_write_float(synth, int(kBlock), left.data(), 0, 1, right.data(), 0, 1);
        for (size_t i = 0; i < size_t{kBlock}; ++i)
            for (const float sample : {left[i], right[i]}) {
                // Full scale is 32768, one more than a qint16 holds, so 1.0 is clamped to 32767
                // and 0.5 becomes 16384. Clamping comes before the conversion, which would
                // otherwise wrap loud samples to the opposite sign.
                const auto value = qint16(std::lround(std::clamp(sample * 32768.0F, -32768.0F, 32767.0F)));
                out.append(reinterpret_cast<const char*>(&value), 2);
            }
    }
    // Deleted in the reverse order of creation, as the player uses the synth and the synth uses
    // the settings.
    fluid.delete_fluid_player(player);
    fluid.delete_fluid_synth(synth);
    fluid.delete_fluid_settings(settings);
    return out;
}

// Seconds from the start to the end of the last 10 ms that is louder than -60 dB.
double lastSoundSeconds(const QByteArray& stereo16)
{
    constexpr qsizetype window = kSecond / 100;
    double last = 0;
    // Steps through windows of 1764 bytes, 441 frames; a shorter rest at the end is not measured.
    // The peak limit of 33 is about 32768 / 1000, which is -60 dB. If no window is louder, the
    // result stays 0.
    for (qsizetype at = 0; at + window <= stereo16.size(); at += window)
        if (soundfiles::level(stereo16.mid(at, window)).peak > 33)
            last = double(at + window) / double(kSecond);
    return last;
}

double seconds(const QByteArray& stereo16)
{
    return double(stereo16.size()) / double(kSecond);
}

class Synth : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so no test dereferences the synth
        // left null here.
        if (findSoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI soundfont installed";
        synth = std::make_unique<MidiSynth>();
    }
    std::unique_ptr<MidiSynth> synth;
};

TEST_F(Synth, PlaysAtFluidSynthsOwnLevelWithoutClipping)
{
    const QByteArray midi = soundfiles::midiTune(4);
    MidiSong song(*synth, midi);
    // Both renders are cut to the same four seconds, so that differing tails after the tune do not
    // shift the average level.
    const QByteArray ours = renderSong(song).left(4 * kSecond);
    const QByteArray reference = referenceRender(midi).left(4 * kSecond);
    ASSERT_EQ(ours.size(), reference.size());
    const soundfiles::Level level = soundfiles::level(ours);
    EXPECT_NEAR(decibels(level.rms / soundfiles::level(reference).rms), 0, 1.5);
    EXPECT_GT(level.rms, 300) << "not silent";
    EXPECT_LT(level.peak, 32767) << "no clipping";
}

TEST_F(Synth, NotesLeftHangingAreReleasedAndTheSoundEndsWithinTwoSecondsOfTheLastEvent)
{
    MidiSong song(*synth, soundfiles::midiHanging(1));
    const QByteArray out = renderSong(song);
    // Looks only at the first second, up to the last event: a chord released early would leave its
    // last loud window before 0.95.
    EXPECT_GT(lastSoundSeconds(out.left(kSecond)), 0.95) << "the chord sounds to the last event";
    EXPECT_LE(seconds(out), 1 + 2.0);
    EXPECT_LT(soundfiles::level(out.right(kSecond / 10)).peak, 3000) << "released before the end";
}

TEST_F(Synth, TheEndComesSoonAfterTheSoundDiedAway)
{
    for (double length : {0.25, 1.0}) {
        MidiSong song(*synth, soundfiles::midi(length));
        const QByteArray out = renderSong(song);
        SCOPED_TRACE(length);
        EXPECT_GT(lastSoundSeconds(out), length);
        EXPECT_LE(seconds(out) - lastSoundSeconds(out), 0.5);
    }
}

TEST_F(Synth, StartingAgainPlaysTheSameFromTheBeginning)
{
    MidiSong song(*synth, soundfiles::midiTune(2));
    const QByteArray first = renderSong(song);
    // The same MidiSong is rendered twice; the start() in renderSong() is what takes it back to
    // the beginning.
    const QByteArray again = renderSong(song);
    EXPECT_NEAR(seconds(again), seconds(first), 0.05);
    EXPECT_NEAR(decibels(soundfiles::level(again).rms / soundfiles::level(first).rms), 0, 0.5);
}

// The level a listener compares with: FluidSynth's own command-line player, when installed.
TEST_F(Synth, PlaysAtTheLevelOfFluidSynthsCommandLinePlayer)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
    if (program.isEmpty())
        GTEST_SKIP() << "fluidsynth not installed (Debian package fluidsynth)";
    TempFolder folder;
    const QByteArray midi = soundfiles::midiTune(4);
    writeBytes(folder.file("tune.mid"), midi);
    QProcess fluidsynth;
    fluidsynth.start(program,
                     {QStringLiteral("-ni"), QStringLiteral("-q"), QStringLiteral("-T"), QStringLiteral("raw"),
                      QStringLiteral("-O"), QStringLiteral("s16"), QStringLiteral("-r"), QStringLiteral("44100"),
                      QStringLiteral("-F"), QString::fromLocal8Bit(folder.file("out.raw")),
                      QString::fromLocal8Bit(findSoundFont()), QString::fromLocal8Bit(folder.file("tune.mid"))});
    ASSERT_TRUE(fluidsynth.waitForFinished(30000));
    const QByteArray reference = readBytes(folder.file("out.raw")).left(4 * kSecond);
    MidiSong song(*synth, midi);
    // Cut to the reference's length, so both averages cover the same stretch. The size check that
    // follows also catches a player that exited without writing its sound, since waitForFinished()
    // tells only that the process ended.
    const QByteArray ours = renderSong(song).left(reference.size());
    ASSERT_GT(reference.size(), 3 * kSecond);
    EXPECT_NEAR(decibels(soundfiles::level(ours).rms / soundfiles::level(reference).rms), 0, 1.5);
}

} // namespace

} // namespace tunewick
