// Arbitrary sample blocks through what stands between a source and the encoders: any float a
// damaged file can hold, any block length, any channel count a sound file gives. They are
// cleaned and brought to stereo as a sound file's are, measured, limited, and encoded to MP3
// and to Ogg Vorbis. What reaches an encoder must be finite and under the ceiling; a broken
// rule aborts, and an encoder's own assertion aborts by itself, so the fuzzer reports either.
#include "core/Error.h"
#include "sound/Level.h"
#include "sound/Limiter.h"
#include "sound/SampleSource.h"
#include "sound/WebAudio.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

void require(bool rule, const char* what)
{
    if (!rule) {
        std::fprintf(stderr, "sample rule broken: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t kHeader = 3;
constexpr int kMaxChannels = 8;

// The input's floats in blocks of its own choosing, as a sound file's would come: cleaned,
// then as stereo.
class FuzzBlocks : public tunewick::SampleSource {
public:
    FuzzBlocks(const std::uint8_t* data, std::size_t size, int channels, std::uint8_t lengths)
        : m_channels(channels)
        , m_lengths(lengths)
    {
        m_samples.resize(size / sizeof(float));
        if (!m_samples.empty())
            std::memcpy(m_samples.data(), data, m_samples.size() * sizeof(float));
        m_samples.resize(m_samples.size() / std::size_t(channels) * std::size_t(channels));
    }

    bool pull(std::vector<float>& samples) override
    {
        if (m_at >= m_samples.size())
            return false;
        // Lengths from one frame to a few thousand, changing from block to block.
        const std::size_t frames = 1 + (std::size_t(m_lengths) * 37 + m_blocks * 101) % 3000;
        const std::size_t count = std::min(frames * std::size_t(m_channels), m_samples.size() - m_at);
        m_block.assign(m_samples.begin() + std::ptrdiff_t(m_at), m_samples.begin() + std::ptrdiff_t(m_at + count));
        m_at += count;
        ++m_blocks;
        tunewick::cleanSamples(m_block.data(), m_block.size());
        tunewick::toStereo(m_block.data(), m_block.size() / std::size_t(m_channels), m_channels, samples);
        return true;
    }
    double fraction() const override { return m_samples.empty() ? 1.0 : double(m_at) / double(m_samples.size()); }
    bool rewind() override
    {
        m_at = 0;
        m_blocks = 0;
        return true;
    }

private:
    std::vector<float> m_samples;
    std::vector<float> m_block;
    int m_channels;
    std::uint8_t m_lengths;
    std::size_t m_at = 0;
    std::size_t m_blocks = 0;
};

// Between the limiter and the encoder: checks every sample the encoder is given.
class Checked : public tunewick::SampleSource {
public:
    explicit Checked(tunewick::SampleSource& source) : m_source(source) {}
    bool pull(std::vector<float>& samples) override
    {
        if (!m_source.pull(samples))
            return false;
        require(samples.size() % 2 == 0, "whole stereo frames");
        const auto bound = float(std::pow(10.0, tunewick::kPeakCeilingDb / 20));
        for (const float sample : samples)
            require(std::fabs(sample) <= bound, "every sample finite and under the ceiling");
        frames += samples.size() / 2;
        return true;
    }
    double fraction() const override { return m_source.fraction(); }

    std::size_t frames = 0;

private:
    tunewick::SampleSource& m_source;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const int channels = 1 + data[0] % kMaxChannels;
    // From -32 dB to +31.75 dB, as a loudness target may ask.
    const double gain = std::pow(10.0, (double(data[1]) - 128) / 4 / 20);
    const std::uint8_t lengths = data[2];
    FuzzBlocks blocks(data + kHeader, size - kHeader, channels, lengths);
    const std::size_t inputFrames = (size - kHeader) / sizeof(float) / std::size_t(channels);

    // The first pass of a loudness target, and the rewind after it.
    if (lengths & 1) {
        const std::optional<double> measured = tunewick::measureGain(blocks, -16, [](double) { return true; });
        require(measured && std::isfinite(*measured) && *measured > 0, "a finite gain");
        require(blocks.rewind(), "back to the start");
    }

    const QByteArray output
        = QFile::encodeName(QDir::tempPath()) + "/tunewick-sample-fuzz-" + QByteArray::number(::getpid());
    for (const tunewick::WebAudioFormat format : {tunewick::WebAudioFormat::Mp3, tunewick::WebAudioFormat::OggVorbis}) {
        require(blocks.rewind(), "back to the start");
        tunewick::LevelledSource levelled(
            std::make_unique<FuzzBlocks>(data + kHeader, size - kHeader, channels, lengths), [gain] { return gain; });
        Checked checked(levelled);
        const QByteArray path = output + '.' + tunewick::extensionOf(format);
        try {
            tunewick::encodeWebAudio(checked, tunewick::FilePath(path), format);
        } catch (const tunewick::Error& error) {
            std::fprintf(stderr, "sample rule broken: the encoder refused clean samples: %s\n", error.what());
            std::abort();
        }
        require(checked.frames == inputFrames, "as many frames out as in");
        QFile::remove(QFile::decodeName(path));
    }
    return 0;
}
