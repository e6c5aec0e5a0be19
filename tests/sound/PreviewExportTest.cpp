// What Play lets the user hear, captured by SDL's disk driver in floats, against what Export Web Audio
// writes for the same MIDI file: the same synthesizer and end rule, so the same level and length.
#include "sound/SoundPlayer.h"

#include "sound/FluidSynth.h"
#include "sound/WebAudio.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace tunewick {

namespace {

constexpr double kRate = 44100;

// Interleaved stereo floats, from the capture's 16-bit samples or a decoded file.
using Stereo = std::vector<float>;

double seconds(const Stereo& samples)
{
    return double(samples.size()) / 2 / kRate;
}

double rmsDb(const Stereo& samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * sample;
    return 10 * std::log10(sum / double(std::max<std::size_t>(samples.size(), 1)) + 1e-30);
}

// From the first frame that is not silence on: the output was open before Play.
Stereo fromFirstSound(const Stereo& samples)
{
    std::size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) < 2.0F / 32768)
        ++first;
    return {samples.begin() + std::ptrdiff_t(first & ~std::size_t(1)), samples.end()};
}

Stereo decodeFile(const QByteArray& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("libsndfile cannot read " + path.toStdString());
    Stereo samples;
    std::vector<float> block(4096 * std::size_t(info.channels));
    while (const sf_count_t frames = sf_readf_float(file, block.data(), 4096))
        samples.insert(samples.end(), block.begin(), block.begin() + frames * info.channels);
    sf_close(file);
    return info.channels == 2 && info.samplerate == int(kRate) ? samples : Stereo{};
}

struct SongCase {
    const char* name;
    QByteArray (*midi)(double seconds);
    double seconds;
    friend void PrintTo(const SongCase& c, std::ostream* os) { *os << c.name; }
};

class PreviewAndExport : public testing::TestWithParam<SongCase> {
protected:
    void SetUp() override
    {
        if (findSoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI soundfont installed";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", folder.file("capture.raw"));
        player = makeSdlSoundPlayer();
        player->setFinishedHandler([this] {
            ++finished;
            capturedAtNotice = QFile(QString::fromLocal8Bit(folder.file("capture.raw"))).size();
        });
    }
    void TearDown() override { qputenv("SDL_AUDIODRIVER", "dummy"); }

    // What the disk driver had written by the end notice. Each opening of the output starts the
    // file anew, and the output stays open from open() through the end, so this is one take.
    Stereo playToTheEnd(const QByteArray& path)
    {
        if (!player->open(FilePath(path))) {
            ADD_FAILURE() << player->errorText().toStdString();
            return {};
        }
        // Played before the measure came, it would be heard at the synthesizer's own level.
        if (!QTest::qWaitFor([&] { return player->isLevelMeasured(); }, 20000)) {
            ADD_FAILURE() << "the loudness was never measured";
            return {};
        }
        player->play();
        if (!QTest::qWaitFor([&] { return finished > 0; }, 20000)) {
            ADD_FAILURE() << "no end notice";
            return {};
        }
        const QByteArray raw = readBytes(folder.file("capture.raw")).left(capturedAtNotice);
        Stereo samples(std::size_t(raw.size() / 4));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<float>(raw.constData() + 4 * i);
        return samples;
    }

    TempFolder folder;
    std::unique_ptr<SoundPlayer> player;
    int finished = 0;
    qint64 capturedAtNotice = 0;
};

TEST_P(PreviewAndExport, TheExportHasThePreviewsLevelAndLength)
{
    const SongCase& song = GetParam();
    writeBytes("song.mid", song.midi(song.seconds));
    const Stereo heard = fromFirstSound(playToTheEnd(folder.file("song.mid")));
    ASSERT_GT(seconds(heard), song.seconds) << "the whole song was heard";

    exportWebAudio(planWebAudioExport(FilePath("song.mid"), FilePath("song.ogg"), WebAudioFormat::OggVorbis),
                   [](double) { return true; });
    const Stereo exported = fromFirstSound(decodeFile("song.ogg"));
    ASSERT_GT(seconds(exported), song.seconds);

    // The capture runs on until the notice, an output buffer or two past the sound's end.
    EXPECT_NEAR(seconds(exported), seconds(heard), 0.5);
    const Stereo heardPart(heard.begin(), heard.begin() + std::ptrdiff_t(std::min(heard.size(), exported.size())));
    EXPECT_NEAR(rmsDb(exported), rmsDb(heardPart), 1.0);
    EXPECT_GT(rmsDb(exported), -50) << "not silent";
}

INSTANTIATE_TEST_SUITE_P(Songs, PreviewAndExport,
                         testing::Values(SongCase{"Tune", soundfiles::midiTune, 3},
                                         SongCase{"NoteLeftHanging", soundfiles::midiHanging, 1},
                                         SongCase{"OneNote", soundfiles::midi, 1}),
                         [](const testing::TestParamInfo<SongCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
