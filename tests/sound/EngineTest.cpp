// The program's player heard through SDL's disk driver: float stereo at 44100 Hz, paced in
// real time, written to a file that each opening of the output starts anew.
#include "sound/SoundPlayer.h"

#include "core/Error.h"
#include "core/ExportRules.h"
#include "sound/FluidSynth.h"
#include "sound/MidiSynth.h"
#include "sound/SampleSource.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tunewick {

namespace {

constexpr qsizetype kSecond = qsizetype{44100} * 4;
constexpr qsizetype kTenth = kSecond / 10;
constexpr qsizetype kTwentieth = kSecond / 20;
constexpr qsizetype kHundredth = kSecond / 100;
constexpr qsizetype kAt85Percent = kSecond * 85 / 100;

class Engine : public testing::Test {
protected:
    Engine()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", folder.file("capture.raw"));
        player = makeSdlSoundPlayer();
        player->setFinishedHandler([this] {
            ++finished;
            capturedAtNotice = capturedBytes();
        });
    }

    QByteArray write(const char* name, const QByteArray& bytes)
    {
        writeBytes(folder.file(name), bytes);
        return folder.file(name);
    }
    // As 16-bit samples: the output is fed floats.
    qint64 capturedBytes() const
    {
        return soundfiles::capture16Bytes(QFile(QString::fromLocal8Bit(folder.file("capture.raw"))).size());
    }
    QByteArray captured() const { return soundfiles::capture16(readBytes(folder.file("capture.raw"))); }
    bool waitForEnd(int notices = 1) const
    {
        return QTest::qWaitFor([&] { return finished >= notices; }, 10000);
    }
    static double decibels(double ratio) { return 20 * std::log10(ratio); }
    static qsizetype firstSound(const QByteArray& capture)
    {
        for (qsizetype at = 0; at + 2 <= capture.size(); at += 2)
            if (std::abs(qFromLittleEndian<qint16>(capture.constData() + at)) > 64)
                return at & ~qsizetype(3);
        return -1;
    }
    // Just past the last sound: the output goes on writing silence after the end until it is
    // closed, for as long as a loaded machine takes to hand over the end notice.
    static qsizetype soundEnd(const QByteArray& capture)
    {
        for (qsizetype at = capture.size() - 2; at >= 0; at -= 2)
            if (std::abs(qFromLittleEndian<qint16>(capture.constData() + at)) > 64)
                return (at | 3) + 1;
        return -1;
    }

    // The capture as the output was fed it, unclipped.
    std::vector<float> capturedFloats() const
    {
        const QByteArray raw = readBytes(folder.file("capture.raw"));
        std::vector<float> samples(std::size_t(raw.size() / 4));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<float>(raw.constData() + 4 * i);
        return samples;
    }
    static float peakOf(const std::vector<float>& samples)
    {
        float peak = 0;
        for (const float sample : samples)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
    // Integrated, of 44.1 kHz stereo, as libebur128 measures it.
    static double loudness(const std::vector<float>& samples)
    {
        ebur128_state* state = ebur128_init(2, 44100, EBUR128_MODE_I);
        ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
        double lufs = -HUGE_VAL;
        ebur128_loudness_global(state, &lufs);
        ebur128_destroy(&state);
        return lufs;
    }
    // A mono 44.1 kHz wave of 32-bit floats: a 440 Hz tone at this amplitude.
    static QByteArray floatWave(double amplitude, double seconds)
    {
        const auto frames = qsizetype(seconds * 44100);
        QByteArray data(frames * 4, '\0');
        for (qsizetype i = 0; i < frames; ++i)
            qToLittleEndian(float(amplitude * std::sin(2 * M_PI * 440 * double(i) / 44100)), data.data() + 4 * i);
        QByteArray wave("RIFF----WAVEfmt ");
        const auto put32 = [&wave](quint32 value) {
            char bytes[4];
            qToLittleEndian(value, bytes);
            wave.append(bytes, 4);
        };
        const auto put16 = [&wave](quint16 value) {
            char bytes[2];
            qToLittleEndian(value, bytes);
            wave.append(bytes, 2);
        };
        put32(16);
        put16(3); // IEEE float
        put16(1);
        put32(44100);
        put32(44100 * 4);
        put16(4);
        put16(32);
        wave.append("data");
        put32(quint32(data.size()));
        wave.append(data);
        qToLittleEndian(quint32(wave.size() - 8), wave.data() + 4);
        return wave;
    }
    static constexpr float kLimit = 0.8913F; // -1 dBFS

    // How long something was heard, in tenths of a second or less, wherever gaps fell between:
    // a loaded machine may leave the output silent for a moment without shortening the sound.
    static double heardSeconds(const QByteArray& capture)
    {
        constexpr qsizetype kWindow = kHundredth;
        qsizetype heard = 0;
        for (qsizetype at = 0; at < capture.size(); at += kWindow) {
            const QByteArray window = capture.mid(at, kWindow);
            for (qsizetype i = 0; i + 2 <= window.size(); i += 2) {
                if (std::abs(qFromLittleEndian<qint16>(window.constData() + i)) > 64) {
                    heard += window.size();
                    break;
                }
            }
        }
        return double(heard) / double(kSecond);
    }

    TempFolder folder;
    std::unique_ptr<SoundPlayer> player;
    int finished = 0;
    qint64 capturedAtNotice = 0;
};

// The preview plays at the level the export will have: brought to the web's loudness once
// measured, which it is here before Play.
TEST_F(Engine, MidiPlaysAtTheLoudnessOfItsExport)
{
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    const QByteArray midi = soundfiles::midiTune(3);
    ASSERT_TRUE(player->open(FilePath(write("tune.mid", midi)))) << player->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isLevelMeasured(); }, 10000));
    player->play();
    ASSERT_TRUE(waitForEnd());
    const std::vector<float> all = capturedFloats();
    EXPECT_NEAR(loudness(all), ExportLevel::kDefaultLufs, 1.0);
    EXPECT_LE(peakOf(all), kLimit) << "no clipping";
}

// A float wave past full scale, as some are: lowered under it, not left for the sound server
// to clip.
TEST_F(Engine, AFloatWaveOverFullScalePlaysUnderIt)
{
    ASSERT_TRUE(player->open(FilePath(write("loud.wav", floatWave(1.38, 0.5))))) << player->errorText().toStdString();
    player->play();
    ASSERT_TRUE(waitForEnd());
    const std::vector<float> all = capturedFloats();
    EXPECT_LE(peakOf(all), kLimit);
    EXPECT_GT(peakOf(all), 0.8F) << "still loud";
}

TEST_F(Engine, TheEndNoticeComesOnTimeForNotesLeftHanging)
{
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    ASSERT_TRUE(player->open(FilePath(write("drone.mid", soundfiles::midiHanging(1)))));
    player->play();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(player->isPlaying());
    const QByteArray all = captured();
    const qsizetype start = firstSound(all);
    ASSERT_GE(start, 0);
    // Sound time, not wall time: what had been played when the notice arrived.
    EXPECT_LE(double(capturedAtNotice - start) / double(kSecond), 1 + 2.0 + 0.05);
    EXPECT_GT(soundfiles::level(all.mid(start + kSecond * 8 / 10, kSecond / 10)).peak, 200) << "the chord still sounds";
}

// Paused for longer than the idle time, the output closes: nothing is written any more, and
// Play opens it again and goes on from where it paused.
TEST_F(Engine, PausedTheOutputFallsSilentAndPlayGoesOnFromThePlace)
{
    ASSERT_TRUE(player->open(FilePath(write("ramp.wav", soundfiles::waveRamp(3)))));
    player->play();
    QTest::qWait(1000);
    player->pause();
    QTest::qWait(1500);
    const qint64 atIdle = capturedBytes();
    QTest::qWait(700);
    EXPECT_EQ(capturedBytes(), atIdle) << "no writes while idle";
    const QByteArray before = captured();
    const qsizetype start = firstSound(before);
    ASSERT_GE(start, 0);
    // Where the ramp had got to: its level rises evenly over the file's three seconds.
    const QByteArray played = before.mid(start);
    qsizetype end = played.size();
    while (end > 0 && soundfiles::level(played.mid(end - 400, 400)).peak == 0)
        end -= 400;
    const double pausedAt = double(end) / double(kSecond);
    EXPECT_GT(pausedAt, 0.7);
    EXPECT_EQ(soundfiles::level(played.mid(end + kSecond / 10)).peak, 0) << "silence after the pause";

    player->play();
    ASSERT_TRUE(waitForEnd());
    const QByteArray after = captured();
    const qsizetype resumed = firstSound(after);
    ASSERT_GE(resumed, 0);
    const double remaining = double(soundEnd(after) - resumed) / double(kSecond);
    EXPECT_NEAR(remaining, 3 - pausedAt, 0.25) << "went on from the place, not from the start";
    const double levelAtResume = double(soundfiles::level(after.mid(resumed, kTwentieth)).peak) / 16383.0;
    EXPECT_NEAR(levelAtResume, pausedAt / 3, 0.1);
}

// The worker fills a ring a third of a second ahead of the output: Pause drops it, so that the
// sound stops within the period the device was playing, not when the ring runs dry.
TEST_F(Engine, PauseDropsWhatWasQueuedAhead)
{
    ASSERT_TRUE(player->open(FilePath(write("tone.wav", soundfiles::wave(3)))));
    player->play();
    QTest::qWait(600);
    const qint64 atPause = capturedBytes();
    player->pause();
    QTest::qWait(600);
    const QByteArray all = captured();
    ASSERT_GT(firstSound(all), 0);
    ASSERT_LT(firstSound(all), atPause) << "heard before the pause";
    // A period of 2048 frames in progress, and what stdio had not yet written.
    EXPECT_LE(soundEnd(all), atPause + kTenth)
        << "sound for " << double(soundEnd(all) - atPause) / double(kSecond) << " s after the pause";
    player->play();
    QTest::qWait(300);
    EXPECT_GT(soundEnd(captured()), atPause + kTenth) << "and Play goes on";
}

// SDL's disk driver takes a write that fails for the device going away, as its sound-server
// drivers take a server that stopped: the player stops where it was and says so, and the next
// Play opens the output anew.
TEST_F(Engine, ALostDeviceStopsAndTheNextPlayIsHeard)
{
    int lost = 0;
    player->setOutputLostHandler([&] { ++lost; });
    qputenv("SDL_DISKAUDIOFILE", "/dev/full");
    ASSERT_TRUE(player->open(FilePath(write("ramp.wav", soundfiles::waveRamp(1)))));
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, 5000));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->outputProblem(), "The sound device was lost: output file unwritable");
    EXPECT_EQ(finished, 0) << "not the end of the sound";

    qputenv("SDL_DISKAUDIOFILE", folder.file("capture.raw"));
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->outputProblem().isEmpty());
    ASSERT_TRUE(waitForEnd());
    const QByteArray all = captured();
    const qsizetype start = firstSound(all);
    ASSERT_GE(start, 0) << "heard at the first Play after the loss";
    // The lost output took what it took of the ramp before the loss was seen, longer on a
    // loaded machine; its level where the sound came back tells how much. From there all of the
    // rest is heard, whatever gaps the load left between, up to the ramp's loud end.
    const double resumedAt = soundfiles::level(all.mid(start, kHundredth)).peak / 16383.0;
    EXPECT_NEAR(resumedAt + heardSeconds(all), 1, 0.05) << "came back at " << resumedAt;
    EXPECT_GT(soundfiles::level(all.mid(soundEnd(all) - kHundredth, kHundredth)).peak, 15000);
}

struct EncodingCase {
    const char* name;
    soundfiles::WaveEncoding encoding;
    friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class WaveEncodings : public Engine, public testing::WithParamInterface<EncodingCase> {};

TEST_P(WaveEncodings, PlayAtTheirOwnLevel)
{
    const QByteArray path = write("ramp.wav", soundfiles::waveRamp(1, GetParam().encoding));
    ASSERT_TRUE(player->open(FilePath(path))) << player->errorText().toStdString();
    player->play();
    ASSERT_TRUE(waitForEnd());
    const QByteArray all = captured();
    const qsizetype start = firstSound(all);
    ASSERT_GE(start, 0);
    const QByteArray sound = all.mid(start, soundEnd(all) - start);
    EXPECT_NEAR(double(sound.size()) / double(kSecond), 1, 0.1);
    // The ramp's last tenth peaks near half of full scale.
    EXPECT_NEAR(soundfiles::level(sound.mid(kAt85Percent, kTenth)).peak, 15500, 1500);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WaveEncodings,
                         testing::Values(EncodingCase{"Pcm8", soundfiles::WaveEncoding::Pcm8},
                                         EncodingCase{"Pcm16", soundfiles::WaveEncoding::Pcm16},
                                         EncodingCase{"Pcm24", soundfiles::WaveEncoding::Pcm24},
                                         EncodingCase{"Pcm32", soundfiles::WaveEncoding::Pcm32},
                                         EncodingCase{"Float32", soundfiles::WaveEncoding::Float32},
                                         EncodingCase{"MsAdpcm", soundfiles::WaveEncoding::MsAdpcm},
                                         EncodingCase{"ImaAdpcm", soundfiles::WaveEncoding::ImaAdpcm},
                                         EncodingCase{"MuLaw", soundfiles::WaveEncoding::MuLaw},
                                         EncodingCase{"ALaw", soundfiles::WaveEncoding::ALaw}),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// The export's own text, or the preview's: one path reads every file, so the two refuse alike.
QString exportRefusal(const QByteArray& path, SourceUse use = SourceUse::Export)
{
    try {
        const std::unique_ptr<SampleSource> source = openSampleSource(path, use);
        std::vector<float> samples;
        while (source->pull(samples)) {}
    } catch (const Error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST_F(Engine, AMidiFileOverSixteenMebibytesIsRefusedBeforeItIsRead)
{
    const QByteArray path = write("huge.mid", soundfiles::midi(1));
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.resize(qint64{17} << 20)); // sparse: no time spent writing it
    EXPECT_FALSE(player->open(FilePath(path)));
    EXPECT_EQ(player->errorText(), exportRefusal(path));
    EXPECT_EQ(player->errorText(),
              QString::fromLocal8Bit(path)
                  + " is too large for a MIDI file: 17,825,792 bytes, where Tunewick reads at most 16 MiB "
                    "(16,777,216 bytes)");
}

QByteArray patched(QByteArray bytes, int at, const char* hex)
{
    const QByteArray value = QByteArray::fromHex(hex);
    return bytes.replace(at, value.size(), value);
}

struct HeaderCase {
    const char* name;
    QByteArray bytes;
    bool plays;
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class WaveHeaders : public Engine, public testing::WithParamInterface<HeaderCase> {};

// The preview reads through the export's source: what the export takes the preview plays, and
// what the export refuses the preview refuses at the open, in words of playing.
TEST_P(WaveHeaders, ThePreviewTakesWhatTheExportTakes)
{
    const QByteArray path = write("header.wav", GetParam().bytes);
    const QString refusal = exportRefusal(path);
    EXPECT_EQ(refusal.isEmpty(), GetParam().plays) << refusal.toStdString();
    ASSERT_EQ(player->open(FilePath(path)), refusal.isEmpty()) << player->errorText().toStdString();
    if (!refusal.isEmpty()) {
        EXPECT_EQ(player->errorText(), exportRefusal(path, SourceUse::Preview));
        EXPECT_FALSE(player->errorText().contains("export")) << player->errorText().toStdString();
        return;
    }
    player->play();
    ASSERT_TRUE(waitForEnd());
    const QByteArray all = captured();
    const qsizetype start = firstSound(all);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(double(soundEnd(all) - start) / double(kSecond), 0.5, 0.1);
    EXPECT_GT(soundfiles::level(all).peak, 12000);
}

const QByteArray kGoodWave = soundfiles::wave(0.5);

INSTANTIATE_TEST_SUITE_P(Cases, WaveHeaders,
                         testing::Values(HeaderCase{"Good", kGoodWave, true},
                                         // As a Debian game's wave has it; libsndfile works both out from the rest.
                                         HeaderCase{"NoBlockAlignNorByteRate",
                                                    patched(patched(kGoodWave, 28, "00000000"), 32, "0000"), true},
                                         HeaderCase{"NoChannels", patched(kGoodWave, 22, "0000"), false},
                                         HeaderCase{"OneHertz", patched(kGoodWave, 24, "01000000"), false}),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(Engine, ASecondLivePlayerIsRefused)
{
    EXPECT_THROW(makeSdlSoundPlayer(), std::logic_error);
    player.reset();
    EXPECT_NO_THROW(player = makeSdlSoundPlayer()) << "once the first is gone";
}

// No device at all: the file still opens, the status can tell why nothing is heard in the
// user's words, and Play tries again.
TEST(EngineWithoutDevice, OpensTheFileAndSaysWhyThereIsNoSound)
{
    TempFolder folder;
    writeBytes(folder.file("a.wav"), soundfiles::wave(1));
    writeBytes(folder.file("a.mid"), soundfiles::midi(1));
    for (const char* driver : {"nosuchdevice", "alsa"}) {
        SCOPED_TRACE(driver);
        qputenv("SDL_AUDIODRIVER", driver);
        const auto player = makeSdlSoundPlayer();
        ASSERT_TRUE(player->open(FilePath(folder.file("a.wav")))) << player->errorText().toStdString();
        if (player->outputProblem().isEmpty() && std::string(driver) == "alsa")
            continue; // this machine has a sound card
        EXPECT_TRUE(player->errorText().isEmpty());
        const QString problem = player->outputProblem();
        EXPECT_TRUE(problem.startsWith("No sound: ")) << problem.toStdString();
        // SDL's own words name its internals.
        for (const char* sdlWords : {"ALSA", "Couldn't", "Audio target"})
            EXPECT_FALSE(problem.contains(sdlWords)) << problem.toStdString();
        player->play();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->outputProblem(), problem) << "Play tried again, and said why it still cannot";
        if (!findSoundFont().isEmpty()) {
            EXPECT_TRUE(player->open(FilePath(folder.file("a.mid")))) << player->errorText().toStdString();
        }
    }
    qputenv("SDL_AUDIODRIVER", "dummy");
}

} // namespace

} // namespace tunewick
