// The export's level: damaged samples silenced, MIDI brought to the loudness of web audio,
// recordings kept as they are, and no peak over the ceiling, before or after the encoder.
#include "sound/Level.h"
#include "sound/FluidSynth.h"
#include "sound/MidiSynth.h"

#include "core/Error.h"
#include "sound/Limiter.h"
#include "sound/SampleSource.h"
#include "sound/WebAudio.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tunewick {

namespace {

// Checks the level stage from single samples up to finished files. The helpers synthesise
// interleaved samples and feed them to the limiter, to a LevelledSource or, through a wave or MIDI
// file on disk, to the whole export. What comes out is then judged by its sample peak and by
// libebur128's loudness and true peak. The limiter and the level sources are fed stereo, so their
// lengths in samples are twice the frames. Each test that touches files creates its TempFolder
// first and names the files relatively after that.
constexpr int kRate = 44100;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Samples are interleaved, so an index into them is frame times channels plus channel.
struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    // With no channels set, as in a default object, the count is 0 instead of a division by zero.
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};

Decoded decode(const QByteArray& path)
{
    // libsndfile wants the format field zero when it opens a file for reading, and fills the rest
    // in itself.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("libsndfile cannot read " + path.toStdString());
    Decoded result{info.samplerate, info.channels, {}};
    // The read counts frames, not samples: a stereo block holds 8192 floats for 4096 frames. The
    // last read is usually short, so only frames times channels values are kept, and a read of 0
    // ends the loop.
    std::vector<float> block(4096 * std::size_t(info.channels));
    while (const sf_count_t frames = sf_readf_float(file, block.data(), 4096))
        result.samples.insert(result.samples.end(), block.begin(), block.begin() + frames * info.channels);
    sf_close(file);
    return result;
}

// Integrated loudness and true peak as libebur128 measures them.
struct Measure {
    // Minus infinity is the level of silence, so a measure that was never filled in reads as no
    // sound rather than as 0 dB, which would be full scale.
    double lufs = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
};

Measure measure(const std::vector<float>& samples, int channels, int rate)
{
    // Each query below needs its own mode bit here: without it libebur128 answers with an error
    // and leaves the result unset.
    ebur128_state* state = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, samples.data(), samples.size() / std::size_t(channels));
    Measure result;
    ebur128_loudness_global(state, &result.lufs);
    // libebur128 keeps a true peak for each channel, as a linear value. The loudest channel
    // counts, since one channel over the ceiling is enough to fail.
    double peak = 0;
    for (int channel = 0; channel < channels; ++channel) {
        double one = 0;
        ebur128_true_peak(state, unsigned(channel), &one);
        peak = std::max(peak, one);
    }
    // The tiny addend keeps the logarithm off zero: digital silence reads as -600 dB, and at
    // audible levels it changes nothing.
    result.truePeakDb = 20 * std::log10(peak + 1e-30);
    ebur128_destroy(&state);
    return result;
}

float samplePeak(const std::vector<float>& samples)
{
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Writes a float or double wave of these samples (interleaved) with libsndfile itself.
void writeWave(const QByteArray& path, const std::vector<double>& samples, int channels, int rate, int subtype)
{
    // For writing, rate, channels and format must all be set before the open. Samples are taken as
    // doubles so that a value such as -1e300 can reach a double wave unharmed; for integer
    // subtypes libsndfile scales from a full scale of 1.0.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
    // A fatal assertion returns from the function it stands in, which must therefore return void.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = sf_count_t(samples.size()) / channels;
    EXPECT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

// Every channel gets the same value. The phase is worked out from the frame index rather than
// summed up, so no rounding error gathers over a long tone. Two seconds at 44100 in stereo give
// 88200 frames, or 176400 samples.
std::vector<double> tone(double seconds, int rate, int channels, double amplitude, double hertz = 440)
{
    std::vector<double> samples;
    for (int i = 0; i < int(seconds * rate); ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate));
    return samples;
}

std::vector<float> floats(const std::vector<double>& samples)
{
    return {samples.begin(), samples.end()};
}

// Runs stereo input through a fresh limiter in blocks counted in frames, then collects with
// finish() what the limiter still holds back for its look-ahead; without that call the output
// would be short. For 88200 frames in blocks of 1024 there are 86 full blocks and a last one of
// 136. Each call must leave only its own output in part, as the whole of it is appended.
std::vector<float> limited(const std::vector<float>& input, double gain, std::size_t block = 1024)
{
    PeakLimiter limiter(gain);
    std::vector<float> output;
    std::vector<float> part;
    for (std::size_t at = 0; at < input.size(); at += block * 2) {
        const std::size_t frames = std::min(block, (input.size() - at) / 2);
        limiter.process(input.data() + at, frames, part);
        output.insert(output.end(), part.begin(), part.end());
    }
    limiter.finish(part);
    output.insert(output.end(), part.begin(), part.end());
    return output;
}

// Decibels to a linear amplitude: -6 dB, for instance, would be about 0.501. It is a float so that
// it compares with the samples at their own precision.
const float kCeiling = float(std::pow(10.0, kPeakCeilingDb / 20));

TEST(SampleCleaning, SilencesWhatNoSoundHoldsAndKeepsTheRest)
{
    // The bound lies at 64: 64.5 is silenced and 64.0 stays. Values over full scale, such as -2.5,
    // are kept, because bringing those down is the limiter's work and not the cleaning's.
    std::vector<float> samples{kNaN, kInf, -kInf, 1e38F, -3e38F, 64.5F, 64.0F, -2.5F, 0.25F, -1.0F, 1e-30F};
    cleanSamples(samples.data(), samples.size());
    EXPECT_EQ(samples, (std::vector<float>{0, 0, 0, 0, 0, 0, 64.0F, -2.5F, 0.25F, -1.0F, 1e-30F}));
}

struct LimiterCase {
    const char* name;
    double amplitude;
    double hertz;
    // A linear factor, not decibels: 4 is about 12 dB.
    double gain;
    bool passesUnchanged;
    // GoogleTest finds this by argument lookup and prints the case's name in a failure instead of
    // its raw bytes.
    friend void PrintTo(const LimiterCase& c, std::ostream* os) { *os << c.name; }
};

class Limiting : public testing::TestWithParam<LimiterCase> {};

// Below the ceiling nothing changes, bit for bit; above it the peaks, between the samples too,
// stay under it while the level stays close to it (lowered, not clipped to a square).
TEST_P(Limiting, KeepsThePeaksUnderTheCeilingAndTheLengthExact)
{
    const LimiterCase& c = GetParam();
    const std::vector<float> input = floats(tone(2, kRate, 2, c.amplitude, c.hertz));
    const std::vector<float> output = limited(input, c.gain);
    ASSERT_EQ(output.size(), input.size());
    EXPECT_LE(samplePeak(output), kCeiling);
    const Measure after = measure(output, 2, kRate);
    // The sample peak gets no tolerance, while libebur128's interpolated peak gets 0.05 dB.
    EXPECT_LE(after.truePeakDb, kPeakCeilingDb + 0.05);
    if (c.passesUnchanged) {
        EXPECT_EQ(output, input);
    } else {
        // The floor is the loudness the input would have if it were simply turned down until its
        // true peak met the ceiling, less 1 LU. The gain cancels out of the sum. For a tone of 0.5
        // with a gain of 4, the peak goes from -6 to +6 dB and the loudness rises by the same 12
        // dB, so the reduction needed is 6 dB plus the ceiling's distance below zero. Heavier
        // lowering than that fails.
        const Measure ideal = measure(input, 2, kRate);
        EXPECT_GT(after.lufs,
                  ideal.lufs + 20 * std::log10(c.gain) - (ideal.truePeakDb + 20 * std::log10(c.gain) - kPeakCeilingDb)
                      - 1.0);
    }
}

// At 1.001 times a quarter of the rate the sampling points drift slowly along the wave. Where they
// fall 45 degrees to either side of a crest, the 0.95 tone shows samples of only about 0.67, so a
// limiter looking at samples alone would miss the peak there.
INSTANTIATE_TEST_SUITE_P(Cases, Limiting,
                         testing::Values(LimiterCase{"QuietTone", 0.5, 440, 1, true},
                                         LimiterCase{"FullScaleTone", 1.0, 440, 1, false},
                                         LimiterCase{"ToneBroughtUp", 0.5, 1000, 4, false},
                                         // Near a quarter of the rate the peaks fall between the samples.
                                         LimiterCase{"PeaksBetweenSamples", 0.95, 11025.0 * 1.001, 1, false},
                                         LimiterCase{"FarOverFullScale", 40, 200, 1, false}),
                         [](const testing::TestParamInfo<LimiterCase>& info) { return std::string(info.param.name); });

// Short loud bursts, their peaks between the samples, in a quiet passage: each burst is held
// under the ceiling from its first frame to its last, and the quiet far from them is untouched.
TEST(LimitingBursts, HoldsEachBurstToItsLastFrameAndLeavesTheQuietAlone)
{
    constexpr std::size_t kQuiet = 2000;
    constexpr std::size_t kBurst = 40;
    std::vector<float> input;
    // The pattern repeats every 2040 frames, giving 43 bursts in the two seconds and 480 quiet
    // frames at the end.
    for (std::size_t frame = 0; input.size() < std::size_t(2 * kRate) * 2; ++frame) {
        const std::size_t at = frame % (kQuiet + kBurst);
        // Time runs on from the start of the input, not of the burst, so the bursts meet the
        // sampling points at differing phases.
        const double t = double(frame) / kRate;
        const double sample = at < kQuiet ? 0.05 * std::sin(2 * std::numbers::pi * 440 * t)
                                          : 0.97 * std::sin(2 * std::numbers::pi * 11025.0 * 1.003 * t + 0.7);
        input.push_back(float(sample));
        // The right channel is the left one inverted. A limiter that judged the sum of the two
        // would see silence, so each channel's own peak has to count.
        input.push_back(float(-sample));
    }
    const std::vector<float> output = limited(input, 1);
    ASSERT_EQ(output.size(), input.size());
    EXPECT_LE(samplePeak(output), kCeiling);
    EXPECT_LE(measure(output, 2, kRate).truePeakDb, kPeakCeilingDb + 0.05);
    // The gain may begin to fall this far ahead of the first burst, so those frames are left out
    // of the comparison. Only the opening passage is compared, as later ones follow a burst whose
    // lowering may still be wearing off. The factor 2 turns frames into samples.
    const std::size_t untouched = (kQuiet - PeakLimiter::kAttackFrames - PeakLimiter::kDetectFrames) * 2;
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + std::ptrdiff_t(untouched), output.begin()));
}

TEST(LimitingInBlocks, GivesTheSameSoundHoweverTheInputIsCut)
{
    // At 1.5 the tone is over the ceiling throughout, so the limiter is at work across every block
    // edge and any state lost between calls would show.
    const std::vector<float> input = floats(tone(1, kRate, 2, 1.5, 300));
    // The block length is in frames and input.size() in samples, twice as many, so limited() caps
    // it and passes everything in one call.
    const std::vector<float> whole = limited(input, 1, input.size());
    for (const std::size_t block : {1, 7, 256, 1000})
        EXPECT_EQ(limited(input, 1, block), whole) << block;
}

// A source of the given samples, in blocks of the given length.
class GivenSamples : public SampleSource {
public:
    GivenSamples(std::vector<float> samples, std::size_t block) : m_samples(std::move(samples)), m_block(block) {}
    // Replaces the caller's vector rather than adding to it, and pullAll relies on that. The last
    // block may be short, and at the end the vector is left as it was.
    bool pull(std::vector<float>& samples) override
    {
        if (m_at >= m_samples.size())
            return false;
        const std::size_t end = std::min(m_samples.size(), m_at + m_block * 2);
        samples.assign(m_samples.begin() + std::ptrdiff_t(m_at), m_samples.begin() + std::ptrdiff_t(end));
        m_at = end;
        return true;
    }
    // Needs at least one sample: with none it would be zero over zero.
    double fraction() const override { return double(m_at) / double(m_samples.size()); }
    bool rewind() override
    {
        m_at = 0;
        return true;
    }

private:
    std::vector<float> m_samples;
    std::size_t m_block;
    std::size_t m_at = 0;
};

// Reads from wherever the source stands to its end, without rewinding first, so after an earlier
// pull it returns only the remainder.
std::vector<float> pullAll(SampleSource& source)
{
    std::vector<float> all;
    std::vector<float> block;
    while (source.pull(block))
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

TEST(LevelledSource, TheGainIsTakenAtTheStartAndAtEachRewindOnly)
{
    double gain = 2;
    // The gain is captured by reference, so the source can see the later change to 3 whenever it
    // asks again.
    LevelledSource source(std::make_unique<GivenSamples>(std::vector<float>(2000, 0.25F), 100), [&] { return gain; });
    EXPECT_FALSE(source.stale());
    std::vector<float> block;
    ASSERT_TRUE(source.pull(block));
    gain = 3;
    EXPECT_TRUE(source.stale());
    // The first block is already taken, so this is the rest of the same pass: 0.25 times the old
    // gain of 2 gives 0.5, where the new gain would give 0.75.
    std::vector<float> rest = pullAll(source);
    EXPECT_EQ(samplePeak(rest), 0.5F) << "the level does not change while it plays";
    ASSERT_TRUE(source.rewind());
    EXPECT_FALSE(source.stale());
    // These products are exact in binary floating point, so exact comparison holds. The full 2000
    // samples must come back, the first block included.
    EXPECT_EQ(pullAll(source), std::vector<float>(2000, 0.75F));
}

struct SilenceCase {
    const char* name;
    float value;
    friend void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }
};

class SilenceJudged : public testing::TestWithParam<SilenceCase> {};

// Judged on the cleaned sound: damage throughout is no sound, however large its numbers.
TEST_P(SilenceJudged, OnTheCleanedSamples)
{
    LevelledSource source(std::make_unique<GivenSamples>(std::vector<float>(44100, GetParam().value), 1024),
                          [] { return 1.0; });
    // The whole source is pulled before heard() is asked, so the answer covers all of it. The size
    // check shows that damaged samples are turned to zero and not dropped, which would shorten the
    // sound.
    const std::vector<float> all = pullAll(source);
    EXPECT_EQ(all.size(), 44100U);
    EXPECT_FALSE(source.heard());
    EXPECT_EQ(samplePeak(all), 0.0F);
}

INSTANTIATE_TEST_SUITE_P(Values, SilenceJudged,
                         testing::Values(SilenceCase{"NaN", kNaN}, SilenceCase{"Infinity", kInf},
                                         SilenceCase{"MinusInfinity", -kInf}, SilenceCase{"Huge", 3e38F}),
                         [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// Serves as the file extension and also as part of test names, where GoogleTest allows only
// letters, digits and underscores.
const char* extension(WebAudioFormat format)
{
    return format == WebAudioFormat::Mp3 ? "mp3" : "ogg";
}

struct DamageCase {
    const char* name;
    int subtype;
    double value; // put into the tone
    int every;    // at every so many samples
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedSamples : public testing::TestWithParam<std::tuple<DamageCase, WebAudioFormat>> {};

// A float wave with damaged samples in a tone exports the tone: finite, under full scale,
// as long as it was, and at the tone's level.
TEST_P(DamagedSamples, ExportTheSoundAroundThem)
{
    const auto& [damage, format] = GetParam();
    TempFolder folder;
    std::vector<double> samples = tone(1, 22050, 1, 0.5);
    // Damage starts at index 5 of the 22050 samples. A step of 97 puts in 228 bad values, while 1
    // << 30 passes the end at once and leaves a single one.
    for (std::size_t i = 5; i < samples.size(); i += std::size_t(damage.every))
        samples[i] = damage.value;
    writeWave("damaged.wav", samples, 1, 22050, damage.subtype);
    const QByteArray output = QByteArray("damaged.") + extension(format);
    exportWebAudio(planWebAudioExport(FilePath("damaged.wav"), FilePath(output), format), [](double) { return true; });
    const Decoded decoded = decode(output);
    ASSERT_EQ(decoded.rate, kRate);
    // Encoders work in whole frames, 1152 samples each for MP3 at this rate, so the decoded length
    // may be padded. The tolerance is 2646 samples, a little over two such frames.
    EXPECT_NEAR(double(decoded.frames()) / kRate, 1.0, 0.06);
    // samplePeak passes over NaN, because std::max keeps its first argument when the comparison is
    // false, so finiteness has to be checked separately.
    for (const float sample : decoded.samples)
        ASSERT_TRUE(std::isfinite(sample));
    EXPECT_LT(samplePeak(decoded.samples), 1.0F);
    // The input is mono, but the reference is a stereo tone at the export's rate. Loudness adds up
    // the channels' energy, so the same tone on two channels measures 3 LU above one, and a mono
    // reference would be off by that much.
    EXPECT_NEAR(measure(decoded.samples, 2, kRate).lufs, measure(floats(tone(1, kRate, 2, 0.5)), 2, kRate).lufs, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSamples,
    testing::Combine(testing::Values(DamageCase{"OneNaN", SF_FORMAT_FLOAT, std::nan(""), 1 << 30},
                                     DamageCase{"ManyNaN", SF_FORMAT_DOUBLE, std::nan(""), 97},
                                     DamageCase{"Infinity", SF_FORMAT_FLOAT, HUGE_VAL, 1000},
                                     DamageCase{"MinusInfinity", SF_FORMAT_DOUBLE, -HUGE_VAL, 1000},
                                     DamageCase{"Huge", SF_FORMAT_FLOAT, 1e38, 500},
                                     DamageCase{"HugeDouble", SF_FORMAT_DOUBLE, -1e300, 500}),
                     testing::Values(WebAudioFormat::Mp3, WebAudioFormat::OggVorbis)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + extension(std::get<1>(info.param));
    });

class DamageThroughout : public testing::TestWithParam<double> {};

TEST_P(DamageThroughout, IsNoSound)
{
    TempFolder folder;
    writeWave("bad.wav", std::vector<double>(22050, GetParam()), 1, 22050, SF_FORMAT_FLOAT);
    try {
        exportWebAudio(planWebAudioExport(FilePath("bad.wav"), FilePath("bad.mp3"), WebAudioFormat::Mp3),
                       [](double) { return true; });
        // Reached only if the export did not throw; without it a success would pass unnoticed.
        ADD_FAILURE() << "exported";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "bad.wav has no sound to export");
    }
    // A refused export must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(QStringLiteral("bad.mp3")));
}

INSTANTIATE_TEST_SUITE_P(Values, DamageThroughout, testing::Values(std::nan(""), HUGE_VAL, 3e38));

class NoNewOvers : public testing::TestWithParam<WebAudioFormat> {};

// Resampling a square wave rings past its corners, and the encoders add their own: the
// export must still decode under full scale, as the input was, and under the ceiling between
// the samples too.
TEST_P(NoNewOvers, AfterResamplingAndEncoding)
{
    TempFolder folder;
    std::vector<double> square;
    square.reserve(std::size_t{8000} * 2);
    // Eight samples to each half make a period of 16, a 500 Hz square at this rate, starting on
    // the low half.
    for (int i = 0; i < 8000 * 2; ++i)
        square.push_back((i / 8) % 2 ? 0.99 : -0.99);
    writeWave("square.wav", square, 1, 8000, SF_FORMAT_PCM_16);
    const QByteArray output = QByteArray("square.") + extension(GetParam());
    exportWebAudio(planWebAudioExport(FilePath("square.wav"), FilePath(output), GetParam()),
                   [](double) { return true; });
    const Decoded decoded = decode(output);
    EXPECT_LT(samplePeak(decoded.samples), 1.0F);
    EXPECT_GT(samplePeak(decoded.samples), 0.7F) << "still loud";
    // No tolerance here: the ceiling has to hold in what is decoded, after the encoder has added
    // its own error.
    EXPECT_LE(measure(decoded.samples, 2, kRate).truePeakDb, kPeakCeilingDb);
}

INSTANTIATE_TEST_SUITE_P(Formats, NoNewOvers, testing::Values(WebAudioFormat::Mp3, WebAudioFormat::OggVorbis),
                         [](const auto& info) { return std::string(extension(info.param)); });

struct LoudnessCase {
    const char* name;
    bool midi;
    // Empty braces leave the default rule, under which the cases below expect MIDI at -16 and a
    // recording at its own level.
    ExportLevel level;
    double expectedLufs; // NAN: the input's own
    friend void PrintTo(const LoudnessCase& c, std::ostream* os) { *os << c.name; }
};

class ExportLoudness : public testing::TestWithParam<LoudnessCase> {};

TEST_P(ExportLoudness, IsTheTargetOrTheInputsOwn)
{
    const LoudnessCase& c = GetParam();
    TempFolder folder;
    const QByteArray input = c.midi ? "tune.mid" : "tone.wav";
    if (c.midi)
        writeBytes(input, soundfiles::midiTune(4));
    else
        writeWave(input, tone(4, kRate, 2, 0.25), 2, kRate, SF_FORMAT_PCM_16);
    WebAudioExport job = planWebAudioExport(FilePath(input), FilePath("out.ogg"), WebAudioFormat::OggVorbis);
    job.setLevel(c.level);
    std::vector<double> fractions;
    exportWebAudio(job, [&](double fraction) {
        fractions.push_back(fraction);
        return true;
    });
    // Progress may stand still but never go back, from the start of the export to its end.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    const Decoded decoded = decode("out.ogg");
    const Measure got = measure(decoded.samples, 2, kRate);
    // NAN is unequal even to itself, so an equality test could not pick this case out. A kept
    // level is held to 0.3 LU and a target to 1.
    if (std::isnan(c.expectedLufs)) {
        EXPECT_NEAR(got.lufs, measure(floats(tone(4, kRate, 2, 0.25)), 2, kRate).lufs, 0.3);
    } else {
        EXPECT_NEAR(got.lufs, c.expectedLufs, 1.0);
    }
    EXPECT_LE(got.truePeakDb, kPeakCeilingDb + 0.1);
}

// The MIDI target of -23 lies below the default of -16, so that case shows that a level asked for
// replaces the default and can make the sound quieter.
INSTANTIATE_TEST_SUITE_P(Cases, ExportLoudness,
                         testing::Values(LoudnessCase{"MidiByDefault", true, {}, -16},
                                         LoudnessCase{"MidiToATarget", true, {ExportLevel::Rule::Target, -23}, -23},
                                         LoudnessCase{"RecordingKeepsItsLevel", false, {}, NAN},
                                         LoudnessCase{
                                             "RecordingToATarget", false, {ExportLevel::Rule::Target, -20}, -20},
                                         LoudnessCase{"RecordingKept", false, {ExportLevel::Rule::Keep}, NAN}),
                         [](const testing::TestParamInfo<LoudnessCase>& info) { return std::string(info.param.name); });

// The preview's worker finds the gain the export uses, with a synthesizer of its own; a file
// closed meanwhile is never given one.
TEST(LoudnessWorker, GivesTheExportsGainAndDropsWhatIsClosed)
{
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    TempFolder folder;
    // The long tune is asked for first, so that its measuring is unlikely to be over when the
    // second request replaces it.
    writeBytes("long.mid", soundfiles::midiTune(20));
    writeBytes("short.mid", soundfiles::midiTune(2));
    LoudnessWorker worker([] { return std::make_shared<const MidiSynth>(); });
    const std::shared_ptr<MeasuredLevel> dropped = worker.measure(folder.file("long.mid"), -16);
    const std::shared_ptr<MeasuredLevel> level = worker.measure(folder.file("short.mid"), -16);
    // Checked with no wait in between: the second measure() call itself must mark the first
    // request dropped before it returns.
    EXPECT_TRUE(dropped->dropped);
    // Waits with Qt's event loop running, for up to 20 seconds, and stops as soon as the level is
    // ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return level->ready.load(); }, 20000));
    EXPECT_FALSE(dropped->ready);

    const std::unique_ptr<SampleSource> source = openSampleSource(folder.file("short.mid"));
    // The gain is measured again here on a source opened independently. The comparison below
    // allows only a few units in the last place, so both paths have to do the same arithmetic on
    // the same sound.
    const std::optional<double> exported = measureGain(*source, -16, [](double) { return true; });
    ASSERT_TRUE(exported);
    EXPECT_DOUBLE_EQ(level->gainNow(), *exported);
    // Without this, a gain left at 1 on both sides would satisfy the equality.
    EXPECT_GT(*exported, 1.0) << "brought up from the synthesizer's level";
}

} // namespace

} // namespace tunewick
