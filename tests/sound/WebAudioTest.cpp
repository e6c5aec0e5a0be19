/*
 * Runs the exporter from end to end on small files made in a temporary folder, then reads the
 * result back with libsndfile and checks its format, length and level. For MIDI the yardstick is a
 * direct FluidSynth render of the same bytes. The failure and cancel tests compare error texts and
 * the folder's listing before and after, so that a leftover partial file or a lost old file shows
 * up. Tests use relative names, so the TempFolder has to be made before the first file is written.
 * The rule that ends a fading sound is also tested by itself, on buffers in memory.
 */
#include "sound/WebAudio.h"
#include "sound/FluidSynth.h"
#include "sound/SampleSource.h"
#include "sound/SoundFileTypes.h"
#include "sound/SoundTail.h"
#include "tests/support/ErrorText.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

// The rate expected of an export, a double so that divisions by it keep their fraction. soundEnd
// also divides by it the frames renderDirectly made at kSynthSampleRate, so its times hold while
// the two rates agree.
constexpr double kRate = 44100;

// What libsndfile reads back from a file.
struct Decoded {
    // libsndfile's container and encoding in one number; tests mask it with SF_FORMAT_TYPEMASK to
    // compare the container alone.
    int format = 0;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    // Floats are divided by channels first, then by rate: 220,500 stereo floats at 44,100 Hz are
    // 110,250 frames, or 2.5 s. A result that was never filled has no channels and gives 0 instead
    // of dividing by zero.
    double seconds() const { return channels ? double(samples.size()) / channels / rate : 0; }
};

Decoded decode(const QByteArray& path)
{
    // libsndfile wants the format field to be zero when it opens a file for reading, so the struct
    // is cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    // No handle exists after a failed open, so the reason is asked for with a null one. Throwing
    // ends the test here, before it could measure an empty result.
    if (!file)
        throw std::runtime_error("libsndfile cannot read " + path.toStdString() + ": " + sf_strerror(nullptr));
    Decoded result{info.format, info.samplerate, info.channels, {}};
    // Room for 4096 frames, not 4096 floats: a stereo block holds 8192.
    std::vector<float> block(4096 * std::size_t(info.channels));
    // The call returns frames, so the count is multiplied by the channels before it is used as an
    // offset. The last block is usually shorter, and 0 at the end of the file stops the loop.
    while (const sf_count_t frames = sf_readf_float(file, block.data(), 4096))
        result.samples.insert(result.samples.end(), block.begin(), block.begin() + frames * info.channels);
    sf_close(file);
    return result;
}

// RMS of one channel, in dB below full scale.
double rmsDb(const std::vector<float>& samples, int channels, int channel)
{
    // Adding up in double keeps small squares from being lost in a long sum. The loop starts at
    // the wanted channel and steps over the others.
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = channel; i < samples.size(); i += channels, ++count)
        sum += double(samples[i]) * samples[i];
    // Ten times the log of the mean square equals twenty times the log of the RMS: a sine at half
    // scale has a mean square of 0.125, so about -9 dB. The tiny addend keeps the logarithm
    // finite, and a count of at least 1 avoids 0/0, so silence and an empty vector both give -300
    // dB.
    return 10 * std::log10(sum / double(std::max<std::size_t>(count, 1)) + 1e-30);
}

// A MIDI file rendered by FluidSynth directly, as the preview's synthesizer is set up, for the
// given number of frames past its start: no end rule of ours.
std::vector<float> renderDirectly(const QByteArray& midi, qint64 frames)
{
    const FluidSynthLibrary& fluid = fluidSynth();
    EXPECT_TRUE(fluid.error.isEmpty()) << fluid.error.toStdString();
    fluid_settings_t* settings = fluid.new_fluid_settings();
    fluid.fluid_settings_setnum(settings, "synth.sample-rate", kSynthSampleRate);
    fluid.fluid_settings_setnum(settings, "synth.gain", kSynthGain);
    // The player's clock then follows the samples rendered, not the time of day; a render that
    // runs faster than real time would otherwise lose its place in the tune.
    fluid.fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_t* synth = fluid.new_fluid_synth(settings);
    EXPECT_NE(fluid.fluid_synth_sfload(synth, findSoundFont().constData(), 1), FLUID_FAILED);
    fluid_player_t* player = fluid.new_fluid_player(synth);
    fluid.fluid_player_add_mem(player, midi.constData(), size_t(midi.size()));
    // Playing has to be started before the write below, which is what moves the player on.
    fluid.fluid_player_play(player);
    std::vector<float> samples(std::size_t(frames) * 2);
    // Left and right go into the same buffer, from offsets 0 and 1 in steps of 2, which makes the
    // interleaved layout rmsDb and soundEnd expect.
    fluid.fluid_synth_write_float(synth, int(frames), samples.data(), 0, 2, samples.data(), 1, 2);
    // Taken down in the reverse order of making: the player uses the synth, and the synth the
    // settings.
    fluid.delete_fluid_player(player);
    fluid.delete_fluid_synth(synth);
    fluid.delete_fluid_settings(settings);
    return samples;
}

// Seconds from the start to the last sample at or above the tail's silence level.
double soundEnd(const std::vector<float>& samples)
{
    // Searches from the back, so the first hit is the end of the sound. Testing before the
    // decrement lets the unsigned index stop at 0 without wrapping. Index 88,201 is the right
    // sample of frame 44,100, so it gives 1.0 s; a buffer with nothing loud enough gives 0.
    for (std::size_t i = samples.size(); i-- > 0;)
        if (std::fabs(samples[i]) >= kTailSilentPeak)
            return double(i / 2) / kRate; // NOLINT(bugprone-integer-division): whole frames
    return 0;
}

// Names of files and folders directly inside, without descending. A set is used because the
// directory is listed in no fixed order.
std::set<std::string> filesIn(const QByteArray& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        names.insert(entry.path().filename().string());
    return names;
}

int majorFormat(WebAudioFormat format)
{
    return format == WebAudioFormat::OggVorbis ? SF_FORMAT_OGG : SF_FORMAT_MPEG;
}

// Also used in the names of parameterized tests, so it has to stay letters and digits.
const char* extension(WebAudioFormat format)
{
    return format == WebAudioFormat::OggVorbis ? "ogg" : "mp3";
}

// The progress callback always answers true, so an export started here is not cancelled by its
// caller. The level is left as the plan sets it.
void exportQuietly(const QByteArray& input, const QByteArray& output, WebAudioFormat format)
{
    exportWebAudio(planWebAudioExport(FilePath(input), FilePath(output), format), [](double) { return true; });
}

// A sound file of a 440 Hz tone at half scale, written by libsndfile in any of its encodings.
void writeTone(const QByteArray& path, int format, int rate, int channels, double seconds)
{
    // For writing, rate, channels and format must be filled in before the file is opened, the
    // opposite of the cleared struct used for reading.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // A fraction of a frame is dropped: 2.5 s at 22,050 Hz are 55,125 frames.
    const auto frames = qint64(seconds * rate);
    std::vector<float> samples(std::size_t(frames) * channels);
    // All channels get the same value, which lets a test take channel 0 of the source as the
    // reference for both channels of the export.
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

class MidiExport : public testing::TestWithParam<WebAudioFormat> {};

// What the export should be: FluidSynth's own sound of the file, until it has died away.
TEST_P(MidiExport, IsTheSynthesizersSoundUntilItDiesAway)
{
    TempFolder folder;
    const QByteArray midi = soundfiles::midiTune(3);
    writeBytes("tune.mid", midi);
    std::vector<double> fractions;
    const QByteArray output = QByteArray("tune.") + extension(GetParam());
    // As rendered: by default it would be brought to the loudness of web audio.
    WebAudioExport job = planWebAudioExport(FilePath("tune.mid"), FilePath(output), GetParam());
    // The direct render has no loudness step, so the levels can be compared only if the export
    // keeps its own.
    job.setLevel({ExportLevel::Rule::Keep});
    exportWebAudio(job, [&](double fraction) {
        fractions.push_back(fraction);
        return true;
    });

    const Decoded exported = decode(output);
    EXPECT_EQ(exported.format & SF_FORMAT_TYPEMASK, majorFormat(GetParam()));
    EXPECT_EQ(exported.rate, 44100);
    EXPECT_EQ(exported.channels, 2);
    // Every note of this file ends, so a long direct render shows where the sound stops.
    const std::vector<float> direct = renderDirectly(midi, qint64(6 * kRate));
    const double musicAndRelease = soundEnd(direct);
    // Guards the comparisons that follow: a render that stayed silent or broke off early would
    // make them meaningless, so the test stops here.
    ASSERT_GT(musicAndRelease, 3.0);
    EXPECT_NEAR(exported.seconds(), musicAndRelease, 0.5);
    // RMS is a mean over the whole length, so both sides must cover the same stretch. A render
    // that sounds for 3.5 of its 6 s would otherwise read about 2.3 dB low, more than the 1 dB
    // allowed.
    const auto length = std::ptrdiff_t(std::min(direct.size(), exported.samples.size()));
    const std::vector<float> sameLength(direct.begin(), direct.begin() + length);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(rmsDb(exported.samples, 2, channel), rmsDb(sameLength, 2, channel), 1.0) << channel;

    // An assertion, since front() and back() must not be called on an empty vector.
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // The bounds hold progress to a sensible pace: steps of 0.5 % make about 200 calls, so 250
    // leaves some room, while a report for every block of a long file would exceed it.
    EXPECT_GT(fractions.size(), 10U);
    EXPECT_LT(fractions.size(), 250U);
    // The listing also shows that no working file stays beside the finished output.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"tune.mid", output.toStdString()}));
}

INSTANTIATE_TEST_SUITE_P(Formats, MidiExport, testing::Values(WebAudioFormat::OggVorbis, WebAudioFormat::Mp3),
                         [](const auto& info) { return std::string(extension(info.param)); });

// Notes left on, under a held sustain pedal, at the end of the file.
QByteArray hangingNotes()
{
    QByteArray track = QByteArray::fromHex("00C013"); // church organ: sounds while held
    track += QByteArray::fromHex("00B0407F");         // sustain pedal down
    track += QByteArray::fromHex("0090306400903764");
    track += QByteArray::fromHex("8300FF2F00"); // end of track at 384 ticks: 2 s at 192 a second
    QByteArray file = QByteArray::fromHex("4D546864000000060000000100604D54726B");
    // Taken once the track is complete, because the length stands in front of it in the file.
    const auto size = quint32(track.size());
    // MIDI stores lengths with the highest byte first, and each cast keeps the low eight bits.
    // This track's 20 bytes are written as 0, 0, 0, 20.
    file += char(size >> 24);
    file += char(size >> 16);
    file += char(size >> 8);
    file += char(size);
    return file + track;
}

// The file never releases its notes, so the end has to come from the exporter: an organ under a
// held pedal would go on sounding and never fall quiet by itself.
TEST(MidiExportEnd, ReleasesNotesLeftOnAndEndsSoonAfterTheLastEvent)
{
    TempFolder folder;
    writeBytes("drone.mid", hangingNotes());
    exportQuietly("drone.mid", "drone.ogg", WebAudioFormat::OggVorbis);
    const Decoded exported = decode("drone.ogg");
    EXPECT_GT(exported.seconds(), 2.0);
    // The last event at 2 s, then two seconds at most, and the encoder's rounding.
    EXPECT_LT(exported.seconds(), 2.0 + 2.0 + 0.1);
    // The organ sounds to the last event and has faded by the file's end.
    const auto lastTenth = std::size_t(0.1 * kRate) * 2;
    // The last 4410 frames, which are 8820 floats of two channels.
    const std::vector<float> end(exported.samples.end() - lastTenth, exported.samples.end());
    // The offset counts floats, not frames: 44,100 floats are 22,050 stereo frames, so this tenth
    // starts half a second in, on a left sample, while the organ is held.
    const std::vector<float> middle(exported.samples.begin() + std::ptrdiff_t(kRate),
                                    exported.samples.begin() + std::ptrdiff_t(kRate) + lastTenth);
    EXPECT_GT(rmsDb(middle, 2, 0), -40);
    // 30 dB is a factor of about 32 in amplitude, so a drone that was merely cut off would not
    // pass.
    EXPECT_LT(rmsDb(end, 2, 0), rmsDb(middle, 2, 0) - 30);
}

struct WaveCase {
    const char* name;
    int format;
    int rate;
    int channels;
};

class WaveExport : public testing::TestWithParam<std::tuple<WaveCase, WebAudioFormat>> {};

// Every encoding is decoded, brought to 44.1 kHz stereo, and keeps its length and level.
TEST_P(WaveExport, KeepsLengthAndLevelAt44100Stereo)
{
    const auto& [sound, format] = GetParam();
    TempFolder folder;
    constexpr double seconds = 2.5;
    // The name is the same for each encoding and says nothing about it, so the exporter has to
    // tell the kind from the content.
    writeTone("tone.snd", sound.format, sound.rate, sound.channels, seconds);
    // The reference is the source as decoded, not the ideal tone, so whatever its own encoding
    // lost is not charged to the export.
    const Decoded source = decode("tone.snd");
    const QByteArray output = QByteArray("tone.") + extension(format);
    exportQuietly("tone.snd", output, format);

    const Decoded exported = decode(output);
    EXPECT_EQ(exported.format & SF_FORMAT_TYPEMASK, majorFormat(format));
    EXPECT_EQ(exported.rate, 44100);
    EXPECT_EQ(exported.channels, 2);
    // A tenth of a second allows for the padding that lossy encoders and rate conversion add at
    // the ends.
    EXPECT_NEAR(exported.seconds(), seconds, 0.1);
    // Both output channels are held to the source's first one, so a mono source has to reach left
    // and right at its full level. No level rule is set here, so the plan's default must leave
    // this tone within 1 dB.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(rmsDb(exported.samples, 2, channel), rmsDb(source.samples, source.channels, 0), 1.0) << channel;
}

// The rates lie below, at and above 44,100 Hz, in mono and stereo, so conversion in both
// directions and plain passing through are covered. With two output formats the 11 rows make 22
// tests.
const WaveCase kWaves[] = {
    {"Pcm16Mono22050", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
    {"Pcm8Mono11025", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1},
    {"FloatStereo48000", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
    {"Pcm24Stereo44100", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2},
    {"MuLaw8000", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
    {"ALaw8000", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1},
    {"ImaAdpcm22050", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1},
    {"MsAdpcmStereo22050", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 2},
    {"FlacStereo44100", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
    {"OggVorbisMono32000", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 1},
    {"Mp3Stereo44100", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
};

INSTANTIATE_TEST_SUITE_P(Encodings, WaveExport,
                         testing::Combine(testing::ValuesIn(kWaves),
                                          testing::Values(WebAudioFormat::OggVorbis, WebAudioFormat::Mp3)),
                         [](const auto& info) {
                             // Gives names such as Pcm16Mono22050Toogg; each pair must give a
                             // different one.
                             return std::string(std::get<0>(info.param).name) + "To"
                                 + extension(std::get<1>(info.param));
                         });

TEST(WaveExportFromTheTestFiles, AWaveOfTheSoundFilesWriterIsExported)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(1.5));
    exportQuietly("tone.wav", "tone.mp3", WebAudioFormat::Mp3);
    EXPECT_NEAR(decode("tone.mp3").seconds(), 1.5, 0.1);
}

struct CancelCase {
    const char* name;
    const char* input;
    double cancelAt; // the first fraction at or beyond which progress answers false
    // Whether out.ogg exists beforehand and must survive with its content.
    bool oldOutput;
};

class ExportCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(ExportCancel, LeavesNothingBehindAndKeepsTheOldFile)
{
    const CancelCase& cancel = GetParam();
    TempFolder folder;
    writeBytes("tune.mid", soundfiles::midiTune(4));
    writeBytes("tone.wav", soundfiles::wave(4));
    // Both inputs are written for each case, so the listing includes the one the case does not
    // use.
    std::set<std::string> before = filesIn(folder.path());
    if (cancel.oldOutput) {
        writeBytes("out.ogg", "the old file");
        before.insert("out.ogg");
    }
    // Below any fraction, so if the callback is never called the check after the export fails.
    double last = -1;
    // With cancelAt at 0.0 the first call already answers false. At 1.0 the refusal comes with the
    // last report, so the old file must not have been replaced before that answer is known.
    EXPECT_THROW(
        exportWebAudio(planWebAudioExport(FilePath(cancel.input), FilePath("out.ogg"), WebAudioFormat::OggVorbis),
                       [&](double fraction) {
                           last = fraction;
                           return fraction < cancel.cancelAt;
                       }),
        ExportCancelled);
    // Shows that the exception followed a refused answer and did not come earlier for some other
    // reason.
    EXPECT_GE(last, cancel.cancelAt);
    EXPECT_EQ(filesIn(folder.path()), before);
    if (cancel.oldOutput) {
        EXPECT_EQ(readBytes("out.ogg"), "the old file");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportCancel,
                         testing::Values(CancelCase{"MidiAtOnce", "tune.mid", 0.0, false},
                                         CancelCase{"MidiHalfway", "tune.mid", 0.5, true},
                                         CancelCase{"MidiAtTheEnd", "tune.mid", 1.0, true},
                                         CancelCase{"WaveHalfway", "tone.wav", 0.5, false},
                                         CancelCase{"WaveAtTheEnd", "tone.wav", 1.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small file system of our own, in a mount namespace of our own: room for the start of the
// file only.
TEST(ExportFaults, AFullDiskIsNamedAndLeavesTheOldFileAlone)
{
    TempFolder folder;
    writeBytes("tune.mid", soundfiles::midiTune(8));
    fs::create_directory("disk");
    // Making the mounts private keeps the one below from spreading to the rest of the system
    // through shared mount points. Both calls need rights an ordinary user lacks, hence the skip.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
    const QByteArray disk = folder.file("disk");
    ASSERT_EQ(mount("tunewick-test", disk.constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // Written after the mount, which would hide a file put into the folder earlier.
    writeBytes("disk/out.ogg", "the old file");

    try {
        exportQuietly("tune.mid", "disk/out.ogg", WebAudioFormat::OggVorbis);
        ADD_FAILURE() << "the export did not fail";
    } catch (const ExportCancelled&) {
        // Caught ahead of Error, so a cancellation is reported as one whatever its base class.
        ADD_FAILURE() << "cancelled";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Cannot write disk/out.ogg: there is no space left on the disk");
    }
    EXPECT_EQ(filesIn(disk), std::set<std::string>{"out.ogg"});
    EXPECT_EQ(readBytes("disk/out.ogg"), "the old file");
    // The lazy unmount detaches the disk even if something in it is still open. A folder that is
    // still a mount point cannot be removed.
    umount2(disk.constData(), MNT_DETACH);
}

// What the libraries print on standard output and standard error while f runs.
template <typename F>
std::string printedDuring(F&& f)
{
    // Text already waiting in the buffers belongs to the time before f and would otherwise end up
    // in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // The redirection works on descriptors 1 and 2, so it also catches output from C libraries
    // that knows nothing of C++ streams. These copies are the way back.
    const int out = ::dup(1);
    const int err = ::dup(2);
    ::dup2(fileno(capture), 1);
    ::dup2(fileno(capture), 2);
    // f must return normally, since the lines that restore the descriptors follow as plain code;
    // the caller wraps its export in errorOf for that.
    f();
    // Flushed while both descriptors still lead to the capture; later the text would reach the
    // real output and be missed.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    // The duplicated descriptors share one file offset with the capture, so its position is the
    // number of bytes printed, though nothing was written through this stream.
    std::string printed(std::size_t(std::ftell(capture)), '\0');
    std::rewind(capture);
    printed.resize(std::fread(printed.data(), 1, printed.size(), capture));
    std::fclose(capture);
    return printed;
}

// Too small for even the Ogg headers: libsndfile then printed "Not a valid error number (-1)."
TEST(ExportFaults, ADiskTooSmallForTheHeadersIsNamedAndNothingIsPrinted)
{
    TempFolder folder;
    writeBytes("tune.mid", soundfiles::midiTune(2));
    fs::create_directory("disk");
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
    const QByteArray disk = folder.file("disk");
    ASSERT_EQ(mount("tunewick-test", disk.constData(), "tmpfs", 0, "size=4k"), 0) << std::strerror(errno);
    // Filled inside the captured call and checked after it, so that a failed check prints to the
    // real output and not into the capture.
    std::string error;
    const std::string printed = printedDuring(
        [&] { error = errorOf([] { exportQuietly("tune.mid", "disk/out.ogg", WebAudioFormat::OggVorbis); }); });
    EXPECT_EQ(error, "Cannot write disk/out.ogg: there is no space left on the disk");
    EXPECT_EQ(printed, "");
    // Has to come before the unmount, while the name still leads to the small disk.
    EXPECT_TRUE(fs::is_empty("disk"));
    umount2(disk.constData(), MNT_DETACH);
}

struct BadInput {
    const char* name;
    // Null and empty differ: QByteArray() leaves the file out, for the missing-file case, while
    // QByteArray("") writes a file of no bytes.
    QByteArray content; // written as "in" unless null
    const char* message;
};

class ExportErrors : public testing::TestWithParam<BadInput> {};

TEST_P(ExportErrors, NameTheFileAndTheCauseAndWriteNothing)
{
    const BadInput& bad = GetParam();
    TempFolder folder;
    if (!bad.content.isNull())
        writeBytes("in", bad.content);
    // Listed after the input is written, so the comparison at the end shows only what the export
    // left behind.
    const std::set<std::string> before = filesIn(folder.path());
    try {
        exportQuietly("in", "out.ogg", WebAudioFormat::OggVorbis);
        ADD_FAILURE() << "the export did not fail";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), bad.message);
    }
    EXPECT_EQ(filesIn(folder.path()), before);
}

const char* const kNotSound = "Cannot export in: it is neither a MIDI file nor a sound file Tunewick can read";
const char* const kNoSound = "in has no sound to export";
const char* const kUnreadable = "Cannot export in: it is damaged, or a kind of sound file Tunewick cannot read";

// A MIDI file of two seconds that sets an instrument and a volume but strikes no note.
QByteArray midiWithoutNotes()
{
    return QByteArray::fromHex("4D546864000000060000000100604D54726B0000001000C01300B0077F8300B0074000FF2F00");
}

// Bytes after a valid header that FluidSynth played without end, as silence at 0 %.
const QByteArray kGarbageAfterMidiHeader
    = QByteArray::fromHex("4d546864000000060000000100604d54726b000000908159f07d872116da855fd41112485a99aa15392b92b3a0"
                          "51702d53b3a6d96a217246cf5fc7e175b4e8695931ca1939c2278f17f6627e6c8e1e172dc79c387f67d853398a"
                          "631d1d29fffad66ffc2bb1bc55b51b758910df923b951ce589a5072b2c9866d4546cc892412a85a3a11779dfad"
                          "a07f810203afb540bd58e564b7bcc4e52f8e1791672c4626109ca6b0754884");

// A second of 16-bit mono at 22050 Hz, every sample at the given level.
QByteArray flatWave(qint16 level)
{
    // The sign alternates from sample to sample, so the wave has no constant offset and its RMS
    // equals its peak. Level 10 is 10/32768, about -70 dB; level 100 is about -50 dB.
    QByteArray wave = soundfiles::wave(1.0);
    // Skips the four letters of the chunk's name and the four bytes of its length.
    const qsizetype data = wave.indexOf("data") + 8;
    // Samples are two bytes, so comparing the offset modulo 4 with that of the first sample tells
    // even from odd ones, wherever the data starts. The bound leaves a stray last byte alone.
    for (qsizetype at = data; at + 1 < wave.size(); at += 2)
        qToLittleEndian(at % 4 == data % 4 ? level : qint16(-level), wave.data() + at);
    return wave;
}

// Literals with zero bytes inside are passed with their length, or they would end at the first
// zero. The wave without data is such a one: its twelve bytes are the RIFF header and nothing
// else.
INSTANTIATE_TEST_SUITE_P(Inputs, ExportErrors,
                         testing::Values(BadInput{"Missing", QByteArray(), "Cannot read in: No such file or directory"},
                                         BadInput{"Text", "<html>not a sound</html>\r\n", kNotSound},
                                         BadInput{"Empty", QByteArray(""), kNotSound},
                                         BadInput{"MidiHeaderOnly",
                                                  QByteArray::fromHex("4D546864000000060000000100600000"), kNoSound},
                                         BadInput{"MidiWithoutNotes", midiWithoutNotes(), kNoSound},
                                         BadInput{"GarbageAfterTheMidiHeader", kGarbageAfterMidiHeader, kNoSound},
                                         BadInput{"MidiHeaderCut", QByteArray::fromHex("4D546864000000060000"),
                                                  "Cannot export in: its MIDI header is cut short"},
                                         BadInput{"SilentWave", flatWave(0), kNoSound},
                                         // -70 dB, below the floor a sound has to rise above.
                                         BadInput{"WaveUnderTheSilenceFloor", flatWave(10), kNoSound},
                                         // libsndfile said "Error in WAV file. No 'data' chunk marker".
                                         BadInput{"WaveWithoutData", QByteArray("RIFF\x10\0\0\0WAVE", 12), kUnreadable},
                                         BadInput{"RiffMidiWithoutData", QByteArray("RIFF\4\0\0\0RMID", 12),
                                                  "Cannot export in: its RIFF MIDI form holds no MIDI data"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportErrorsTooLarge, AMidiFileOverTheLimitIsRefusedUnread)
{
    TempFolder folder;
    writeBytes("huge.mid", soundfiles::midi(1));
    // Growing the file fills it with zeros, so a valid MIDI file becomes one byte too long without
    // 16 MiB being written by hand.
    fs::resize_file("huge.mid", kMaxMidiBytes + 1);
    try {
        exportQuietly("huge.mid", "out.ogg", WebAudioFormat::OggVorbis);
        ADD_FAILURE() << "the export did not fail";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "huge.mid is too large for a MIDI file: 16,777,217 bytes, where Tunewick reads at "
                     "most 16 MiB (16,777,216 bytes)");
    }
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"huge.mid"});
    // At the limit it is read and played.
    fs::resize_file("huge.mid", kMaxMidiBytes);
    // The zeros after the track must not stop the file from playing, so what was refused above was
    // the size, not the padding.
    exportQuietly("huge.mid", "out.ogg", WebAudioFormat::OggVorbis);
    EXPECT_GT(decode("out.ogg").seconds(), 1.0);
}

// Quiet is not silent: -50 dB rises above the floor.
TEST(ExportSilence, AQuietSoundIsExported)
{
    TempFolder folder;
    writeBytes("quiet.wav", flatWave(100));
    exportQuietly("quiet.wav", "quiet.ogg", WebAudioFormat::OggVorbis);
    EXPECT_NEAR(decode("quiet.ogg").seconds(), 1.0, 0.1);
}

// The preview opens files through the same source, and shows the same text when it opens one.
TEST(ExportSilence, AMidiFileWithoutNotesIsRefusedWhenItIsOpened)
{
    TempFolder folder;
    writeBytes("still.mid", midiWithoutNotes());
    EXPECT_EQ(errorOf([] { openSampleSource("still.mid"); }), "still.mid has no sound to export");
}

// libsndfile's text was its decoder's: "Error : flac decoder lost sync".
TEST(ExportErrorsDamage, ADamagedFlacFileIsNamedInOurWords)
{
    TempFolder folder;
    writeTone("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 3);
    QByteArray flac = readBytes("tone.flac");
    // Damage starts in the middle, so the file still opens and the fault is met while decoding:
    // the text says "Cannot read", not "Cannot export". The pattern is the same on each run and
    // stays at or below 250, so it never contains the 0xFF that begins a FLAC frame's sync code.
    for (qsizetype at = flac.size() / 2; at < flac.size() / 2 + 400; ++at)
        flac[at] = char(at * 7919 % 251);
    writeBytes("tone.flac", flac);
    EXPECT_EQ(errorOf([] { exportQuietly("tone.flac", "out.ogg", WebAudioFormat::OggVorbis); }),
              "Cannot read tone.flac: its sound data is damaged");
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"tone.flac"});
}

// libsndfile said a regular file "does not exist or is not a regular file (possibly a pipe?)".
TEST(ExportErrorsDamage, AnMp3TagWithoutSoundIsNamedInOurWords)
{
    TempFolder folder;
    // A tag header followed by zeros: enough to look like an MP3 file, with no audio frame to
    // decode.
    writeBytes("tag.mp3", QByteArray("ID3\3\0\0\0\0\0\0", 10) + QByteArray(500, '\0'));
    EXPECT_EQ(errorOf([] { exportQuietly("tag.mp3", "out.ogg", WebAudioFormat::OggVorbis); }),
              "Cannot export tag.mp3: it is damaged, or a kind of sound file Tunewick cannot read");
}

// A long file moves the fraction by a step only every few seconds of sound: Cancel is asked
// for all the same, within a few blocks.
TEST(ExportCancelWhileTheFractionStandsStill, IsAskedWithinAFewBlocks)
{
    TempFolder folder;
    // 600 s at 8000 Hz are 4,800,000 frames, so a step of 0.5 % is 24,000 frames, or three seconds
    // of sound.
    writeTone("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 600);
    std::vector<double> asked;
    EXPECT_THROW(
        exportWebAudio(planWebAudioExport(FilePath("long.wav"), FilePath("long.ogg"), WebAudioFormat::OggVorbis),
                       [&](double fraction) {
                           asked.push_back(fraction);
                           // The fraction is stored before the count is tested, so the third
                           // question is the one refused.
                           return asked.size() < 3;
                       }),
        ExportCancelled);
    // Must hold before the elements are indexed.
    ASSERT_EQ(asked.size(), 3U);
    // Four blocks of 1024 frames are 0.09 % of the file, where a step is 0.5 %.
    EXPECT_EQ(asked[1], 0.0);
    EXPECT_EQ(asked[2], 0.0);
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"long.wav"});
}

TEST(ExportErrorsOutput, AnOutputThatCannotBeWrittenIsNamedWithItsCause)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    // A folder under the output's own name, which the export must neither replace nor fill.
    fs::create_directory("taken.ogg");
    const std::pair<const char*, const char*> cases[] = {
        {"missing/out.ogg", "Cannot write missing/out.ogg: the folder missing does not exist"},
        {"taken.ogg", "Cannot write taken.ogg: it is a folder"},
    };
    for (const auto& [output, message] : cases) {
        try {
            exportQuietly("tone.wav", output, WebAudioFormat::OggVorbis);
            ADD_FAILURE() << output << " was written";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"taken.ogg", "tone.wav"}));
    EXPECT_TRUE(fs::is_empty("taken.ogg"));
}

// Run as an ordinary user (as root, by the unprivileged ctest entry), where permissions hold.
TEST(ExportPermissions, AFolderWithoutTheWriteRightIsNamedAndKeepsItsFile)
{
    // Permission bits do not bind root, so the refusal expected here would not happen.
    if (runningAsRoot())
        GTEST_SKIP() << "root writes anywhere";
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    fs::create_directory("locked");
    writeBytes("locked/out.ogg", "the old file");
    // Reading and entering stay allowed, which the checks at the end need, but creating a file
    // does not. The old file's own rights are unchanged; the folder is what stops the export.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    try {
        exportQuietly("tone.wav", "locked/out.ogg", WebAudioFormat::OggVorbis);
        ADD_FAILURE() << "the export did not fail";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot write locked/out.ogg: the folder locked does not let you create files, "
                     "which replacing a file safely needs");
    }
    EXPECT_EQ(filesIn("locked"), std::set<std::string>{"out.ogg"});
    EXPECT_EQ(readBytes("locked/out.ogg"), "the old file");
}

// A RIFF-wrapped MIDI file plays as the MIDI file it holds.
TEST(MidiExportForms, ARiffMidiFilePlaysItsMidiData)
{
    TempFolder folder;
    const QByteArray midi = soundfiles::midi(1.5);
    // The form's size is left at zero, and the export still has to succeed; the data chunk carries
    // the true length.
    QByteArray riff = "RIFF" + QByteArray(4, '\0') + "RMID" + "data";
    char size[4];
    // RIFF lengths put the lowest byte first, unlike those inside the MIDI data.
    qToLittleEndian(quint32(midi.size()), size);
    riff += QByteArray(size, 4) + midi;
    writeBytes("song.rmi", riff);
    exportQuietly("song.rmi", "song.ogg", WebAudioFormat::OggVorbis);
    EXPECT_GT(decode("song.ogg").seconds(), 1.5);
}

// The export runs on a worker thread while the preview may play: each has its own synthesizer
// and encoder, so exports at the same time give what each gives alone.
TEST(ExportThreads, ExportsAtTheSameTimeGiveWhatEachGivesAlone)
{
    TempFolder folder;
    writeBytes("tune.mid", soundfiles::midiTune(2));
    writeBytes("tone.wav", soundfiles::wave(2));
    // One tune is read by three threads, two of them making the same format, while each thread
    // writes a file of its own.
    const std::pair<const char*, const char*> exports[]
        = {{"tune.mid", "tune.ogg"}, {"tune.mid", "tune.mp3"}, {"tone.wav", "tone.ogg"}, {"tune.mid", "again.ogg"}};
    // One slot for each thread, made in advance, so the threads share no element and need no lock.
    std::vector<std::string> errors(std::size(exports));
    {
        // The threads are joined when this block ends, so errors and the output files are complete
        // before they are read.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < std::size(exports); ++i)
            threads.emplace_back([&, i] {
                // An exception that left the thread's function would end the whole program, so its
                // text is kept for the check below.
                try {
                    const auto [input, output] = exports[i];
                    exportQuietly(input, output, *webAudioFormatFor(output));
                } catch (const std::exception& error) {
                    errors[i] = error.what();
                }
            });
    }
    EXPECT_EQ(errors, std::vector<std::string>(std::size(exports)));
    exportQuietly("tune.mid", "alone.ogg", WebAudioFormat::OggVorbis);
    exportQuietly("tune.mid", "alone.mp3", WebAudioFormat::Mp3);
    exportQuietly("tone.wav", "tone-alone.ogg", WebAudioFormat::OggVorbis);
    // Exact equality, not closeness: any state shared between the exports could change single
    // samples without moving the length or level.
    EXPECT_EQ(decode("tune.ogg").samples, decode("alone.ogg").samples);
    EXPECT_EQ(decode("again.ogg").samples, decode("alone.ogg").samples);
    EXPECT_EQ(decode("tune.mp3").samples, decode("alone.mp3").samples);
    EXPECT_EQ(decode("tone.ogg").samples, decode("tone-alone.ogg").samples);
}

TEST(SoundTail, EndsOnceQuietOrAtTheLatestAfterItsLongestTime)
{
    const int quietFrames = int(std::lround(kRate * kTailQuietSeconds));
    // Half the limit, so clearly quiet but not zero.
    std::vector<float> quiet(std::size_t(quietFrames) * 2, kTailSilentPeak / 2);
    std::vector<float> loud(quiet.size(), 0.5f);
    {
        SoundTail tail(kRate);
        // One frame short of the quiet time, then the missing frame in a second call: the count
        // has to carry over between calls.
        EXPECT_FALSE(tail.diedAway(quiet.data(), quietFrames - 1, 2));
        EXPECT_TRUE(tail.diedAway(quiet.data(), 1, 2));
    }
    {
        // Sound in either channel is not quiet, and sound again starts the wait again.
        SoundTail tail(kRate);
        std::vector<float> oneSide = quiet;
        // The loud sample is the right one of the very last frame, and negative, so both the
        // second channel and the absolute value matter. Nothing quiet follows it in its block, so
        // the wait restarts from zero and one frame less than the full time is again too little.
        oneSide.back() = -0.5f;
        EXPECT_FALSE(tail.diedAway(quiet.data(), quietFrames - 1, 2));
        EXPECT_FALSE(tail.diedAway(oneSide.data(), quietFrames, 2));
        EXPECT_FALSE(tail.diedAway(quiet.data(), quietFrames - 1, 2));
        EXPECT_TRUE(tail.diedAway(quiet.data(), quietFrames, 2));
    }
    {
        SoundTail tail(kRate);
        // The number of blocks of quiet length in the longest time. Sound that never fades is
        // refused an end up to the block before the last, and the last one reaches the limit,
        // which relies on the longest time being a whole multiple of the quiet time.
        const int blocks = int(kTailMaxSeconds / kTailQuietSeconds);
        for (int i = 1; i < blocks; ++i)
            EXPECT_FALSE(tail.diedAway(loud.data(), quietFrames, 2)) << i;
        EXPECT_TRUE(tail.diedAway(loud.data(), quietFrames, 2));
    }
}

} // namespace

} // namespace tunewick
