#include "sound/SampleSource.h"

#include "core/Error.h"
#include "sound/Limiter.h"
#include "sound/MidiFile.h"
#include "sound/MidiSynth.h"
#include "sound/SndFileLibrary.h"
#include "sound/SoundFileTypes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tunewick {

QByteArray systemError(int code)
{
    return QByteArray(std::strerror(code));
}

QByteArray withoutFullStop(const char* text)
{
    QByteArray result(text ? text : "unknown error");
    while (result.endsWith('.'))
        result.chop(1);
    return result;
}

void toStereo(const float* frames, std::size_t count, int channels, std::vector<float>& stereo)
{
    // Mono plays on both sides; of more channels, the front left and right.
    stereo.resize(count * kSampleChannels);
    const auto step = std::size_t(channels);
    const std::size_t right = channels > 1 ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        stereo[i * 2] = frames[i * step];
        stereo[i * 2 + 1] = frames[i * step + right];
    }
}

QByteArray noSoundText(const QByteArray& input)
{
    return input + " has no sound to export";
}

namespace {

// The start of a refusal: "Cannot export PATH" or, for the preview, "Cannot play PATH".
QByteArray cannot(SourceUse use, const QByteArray& input)
{
    return (use == SourceUse::Preview ? "Cannot play " : "Cannot export ") + input;
}

QByteArray nothingToHear(SourceUse use, const QByteArray& input, const char* what)
{
    return use == SourceUse::Preview ? input + " has no " + what + " to play" : noSoundText(input);
}

// About 23 ms: the end of the music is found, and its notes released, this closely.
constexpr int kBlockFrames = 1024;

// A MIDI file played by a synthesizer of its own (the preview's may be playing), as fast as it
// renders, by the preview's own rules.
class MidiSource : public SampleSource {
public:
    MidiSource(const QByteArray& input, MidiMusic music, std::shared_ptr<const MidiSynth> synth, SourceUse use)
        : m_synth(std::move(synth))
        , m_song(*m_synth, std::move(music))
    {
        if (!m_song.start())
            throw Error(cannot(use, input) + ": FluidSynth could not start playing it");
    }

    bool pull(std::vector<float>& samples) override
    {
        samples.resize(std::size_t(kBlockFrames) * kSampleChannels);
        return m_song.render(samples.data(), kBlockFrames);
    }

    double fraction() const override { return m_song.fraction(); }
    bool rewind() override { return m_song.start(); }
    bool isMidi() const override { return true; }

private:
    std::shared_ptr<const MidiSynth> m_synth;
    MidiSong m_song;
};

// A MIDI file whose synthesizer is still loading: a pull waits for it a moment at a time, so
// that whoever pulls can still be stopped meanwhile.
class PendingMidiSource : public SampleSource {
public:
    PendingMidiSource(QByteArray input, MidiMusic music, PendingMidiSynth synth, SourceUse use)
        : m_input(std::move(input))
        , m_music(std::move(music))
        , m_synth(std::move(synth))
        , m_use(use)
    {
    }

    bool pull(std::vector<float>& samples) override
    {
        if (!m_source) {
            constexpr std::chrono::milliseconds kWait{10};
            if (m_synth.wait_for(kWait) != std::future_status::ready) {
                samples.clear();
                return true;
            }
            m_source = std::make_unique<MidiSource>(m_input, std::move(m_music), m_synth.get(), m_use);
        }
        return m_source->pull(samples);
    }

    double fraction() const override { return m_source ? m_source->fraction() : 0.0; }
    // Not begun is at the beginning.
    bool rewind() override { return !m_source || m_source->rewind(); }
    bool isMidi() const override { return true; }

private:
    QByteArray m_input;
    MidiMusic m_music;
    PendingMidiSynth m_synth;
    SourceUse m_use;
    std::unique_ptr<MidiSource> m_source;
};

// Band-limited conversion to 44.1 kHz for stereo frames.
class Resampler {
public:
    explicit Resampler(int rate) : m_ratio(double(kSampleRate) / rate)
    {
        const SampleRateLibrary& src = sampleRate();
        require(src);
        // The converter's own bounds: past them it fails at the first block, not here.
        constexpr double kMaxRatio = 256;
        if (m_ratio > kMaxRatio || m_ratio < 1 / kMaxRatio)
            throw Error("Cannot convert the sample rate of " + QByteArray::number(rate) + " Hz");
        int error = 0;
        m_state.reset(src.src_new(SRC_SINC_MEDIUM_QUALITY, kSampleChannels, &error));
        if (!m_state)
            throw Error(QByteArray("Cannot convert the sample rate: ") + src.src_strerror(error));
    }

    // Forgets the frames it holds, for the start of the sound.
    void reset() { sampleRate().src_reset(m_state.get()); }

    // Converts frames into out; with last, also what the converter still holds.
    void process(const std::vector<float>& in, bool last, std::vector<float>& out)
    {
        out.clear();
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = long(in.size() / kSampleChannels);
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = m_ratio;
        std::vector<float> chunk(std::size_t(kBlockFrames * m_ratio + 64) * kSampleChannels);
        while (true) {
            data.data_out = chunk.data();
            data.output_frames = long(chunk.size() / kSampleChannels);
            if (const int error = sampleRate().src_process(m_state.get(), &data))
                throw Error(QByteArray("Cannot convert the sample rate: ") + sampleRate().src_strerror(error));
            out.insert(out.end(), chunk.begin(), chunk.begin() + data.output_frames_gen * kSampleChannels);
            data.data_in += data.input_frames_used * kSampleChannels;
            data.input_frames -= data.input_frames_used;
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
                break;
        }
    }

private:
    double m_ratio;
    SampleRateHandle m_state;
};

// Any sound file libsndfile reads, as stereo at 44.1 kHz.
class SoundFileSource : public SampleSource {
public:
    SoundFileSource(const QByteArray& input, SourceUse use) : m_input(input)
    {
        const SndFileLibrary& sf = sndFile();
        m_file.reset(sf.sf_open(input.constData(), SFM_READ, &m_info));
        if (!m_file)
            throw Error(openFailureText(cannot(use, input), sf.sf_error(nullptr)));
        if (m_info.channels < 1 || m_info.samplerate < 1)
            throw Error(nothingToHear(use, input, "sound"));
        if (m_info.samplerate != kSampleRate)
            m_resampler = std::make_unique<Resampler>(m_info.samplerate);
    }

    bool pull(std::vector<float>& samples) override
    {
        if (m_finished)
            return false;
        const SndFileLibrary& sf = sndFile();
        const int channels = m_info.channels;
        m_read.resize(std::size_t(kBlockFrames) * channels);
        const sf_count_t frames = std::max<sf_count_t>(0, sf.sf_readf_float(m_file.get(), m_read.data(), kBlockFrames));
        // The library's own texts name its decoders' internals ("flac decoder lost sync").
        if (sf.sf_error(m_file.get()) != SF_ERR_NO_ERROR)
            throw Error("Cannot read " + m_input + ": its sound data is damaged");
        m_frames += frames;
        m_finished = frames == 0;
        // Before the converter, which would spread a NaN over its whole filter.
        cleanSamples(m_read.data(), std::size_t(frames) * channels);
        toStereo(m_read.data(), std::size_t(frames), channels, m_stereo);
        if (m_resampler)
            m_resampler->process(m_stereo, m_finished, samples);
        else
            samples.swap(m_stereo);
        return true;
    }

    bool rewind() override
    {
        if (sndFile().sf_seek(m_file.get(), 0, SEEK_SET) != 0)
            return false;
        if (m_resampler)
            m_resampler->reset();
        m_frames = 0;
        m_finished = false;
        return true;
    }

    double fraction() const override
    {
        return m_info.frames > 0 ? double(m_frames) / double(m_info.frames) : (m_finished ? 1.0 : 0.0);
    }

private:
    // Ours, not libsndfile's: it tells a regular file it does not know that it "does not exist
    // or is not a regular file (possibly a pipe?)".
    // cannot: "Cannot export PATH" or "Cannot play PATH".
    QByteArray openFailureText(const QByteArray& cannot, int code) const
    {
        switch (code) {
        case SF_ERR_SYSTEM:
            return "Cannot read " + m_input + ": the system could not read it";
        case SF_ERR_MALFORMED_FILE:
            return cannot + ": its sound file header is damaged";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return cannot + ": its sound is in an encoding Tunewick cannot read";
        case SF_ERR_UNRECOGNISED_FORMAT:
            return cannot + ": it is neither a MIDI file nor a sound file Tunewick can read";
        default:
            return cannot + ": it is damaged, or a kind of sound file Tunewick cannot read";
        }
    }

    QByteArray m_input;
    SF_INFO m_info{};
    SndFileHandle m_file;
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_read;
    std::vector<float> m_stereo;
    sf_count_t m_frames = 0;
    bool m_finished = false;
};

// A file descriptor that closes itself.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The music of a file that is a MIDI file (a Standard MIDI File, or the RIFF form that wraps
// one), read only when it is no larger than a MIDI file can reasonably be; nullopt for any
// other file.
std::optional<MidiMusic> readMidi(const QByteArray& input, SourceUse use)
{
    const Descriptor file(::open(input.constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
        throw Error("Cannot read " + input + ": " + systemError(errno));
    if (S_ISDIR(status.st_mode))
        throw Error("Cannot read " + input + ": " + systemError(EISDIR));
    QByteArray head(12, '\0');
    const ssize_t got = ::pread(file.fd, head.data(), size_t(head.size()), 0);
    if (got < 0)
        throw Error("Cannot read " + input + ": " + systemError(errno));
    head.truncate(got);
    if (!isMidiHeader(head))
        return std::nullopt;
    if (status.st_size > kMaxMidiBytes)
        throw Error(midiTooLargeText(input, status.st_size).toUtf8());
    QByteArray content(qsizetype(status.st_size), '\0');
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t part = ::pread(file.fd, content.data() + done, size_t(content.size() - done), done);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            throw Error("Cannot read " + input + ": " + systemError(errno));
        if (part == 0)
            break;
        done += part;
    }
    content.truncate(done);
    MidiMusic music = readMidiFile(content);
    if (!music.refusal.isEmpty())
        throw Error(cannot(use, input) + ": " + music.refusal);
    if (music.notes == 0)
        throw Error(nothingToHear(use, input, "notes"));
    return music;
}

} // namespace

std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, SourceUse use)
{
    // Its own synthesizer: the preview's may be playing on another thread.
    return openSampleSource(
        input, [] { return std::make_shared<const MidiSynth>(); }, use);
}

std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, const MidiSynthSupply& synth, SourceUse use)
{
    require(sndFile());
    if (std::optional<MidiMusic> music = readMidi(input, use))
        return std::make_unique<MidiSource>(input, *std::move(music), synth(), use);
    return std::make_unique<SoundFileSource>(input, use);
}

std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, PendingMidiSynth synth, SourceUse use)
{
    require(sndFile());
    if (std::optional<MidiMusic> music = readMidi(input, use))
        return std::make_unique<PendingMidiSource>(input, *std::move(music), std::move(synth), use);
    return std::make_unique<SoundFileSource>(input, use);
}

} // namespace tunewick
