#include "WebAudio.h"

#include "MidiSynth.h"
#include "SndFile.h"
#include "SoundFile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tunewick {

namespace {

constexpr int kChannels = 2;
constexpr int kOutputRate = 44100;
// About 23 ms: the end of the music is found, and its notes released, this closely.
constexpr int kBlockFrames = 1024;
// Progress is told each time the export has gone this much further, so 200 times at most.
constexpr double kProgressStep = 0.005;
constexpr double kOggQuality = 0.5;
// libsndfile gives constant-rate MP3 320 - 288 * level kbit/s (truncated): 160 kbit/s.
constexpr double kMp3CompressionLevel = (320.0 - 160.5) / 288.0;

QByteArray systemError(int code)
{
    return QByteArray(std::strerror(code));
}

// libsndfile's texts end with a full stop; ours get theirs where they are shown.
QByteArray withoutFullStop(const char* text)
{
    QByteArray result(text ? text : "unknown error");
    while (result.endsWith('.'))
        result.chop(1);
    return result;
}

template <typename Library>
void require(const Library& library)
{
    if (!library.error.isEmpty())
        throw Error(library.error.toUtf8());
}

class Progress {
public:
    explicit Progress(const ExportProgress& report) : m_report(report) {}

    void at(double fraction)
    {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (m_last >= 0 && fraction < m_last + kProgressStep && !(fraction == 1.0 && m_last < 1.0))
            return;
        m_last = fraction;
        if (m_report && !m_report(fraction))
            throw ExportCancelled();
    }

private:
    const ExportProgress& m_report;
    double m_last = -1;
};

// Where the sound goes: a hidden file beside the output, renamed over it by commit() and
// removed in every other case, so that the output is either the old file or the whole new one.
class EncodedOutput {
public:
    EncodedOutput(const QByteArray& output, WebAudioFormat format) : m_output(output)
    {
        try {
            open(format);
        } catch (...) {
            discard();
            throw;
        }
    }

    ~EncodedOutput() { discard(); }

    EncodedOutput(const EncodedOutput&) = delete;
    EncodedOutput& operator=(const EncodedOutput&) = delete;

    void write(const std::vector<float>& samples)
    {
        const auto frames = sf_count_t(samples.size() / kChannels);
        if (frames && sndFile().sf_writef_float(m_file, samples.data(), frames) != frames)
            fail(sndFile().sf_strerror(m_file));
    }

    void commit()
    {
        const int closed = sndFile().sf_close(std::exchange(m_file, nullptr));
        if (closed != 0)
            fail(sndFile().sf_strerror(nullptr));
        if (m_errno == 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
            m_errno = errno;
        if (m_errno == 0 && ::close(std::exchange(m_fd, -1)) != 0)
            m_errno = errno;
        if (m_errno == 0 && ::rename(m_temporary.constData(), m_output.constData()) != 0)
            m_errno = errno;
        if (m_errno != 0)
            fail("");
        m_committed = true;
    }

private:
    void open(WebAudioFormat format)
    {
        const qsizetype slash = m_output.lastIndexOf('/');
        const QByteArray folder = m_output.left(slash + 1);
        const QByteArray name = m_output.mid(slash + 1);
        for (int attempt = 0; m_fd < 0; ++attempt) {
            m_temporary = folder + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                + ".part";
            m_fd = ::open(m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && (errno != EEXIST || attempt == 100))
                throw Error("Cannot write " + m_output + ": " + systemError(errno));
        }
        SF_INFO info{};
        info.samplerate = kOutputRate;
        info.channels = kChannels;
        info.format = format == WebAudioFormat::OggVorbis ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                                          : SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        const SndFileLibrary& sf = sndFile();
        m_file = sf.sf_open_virtual(&m_io, SFM_WRITE, &info, this);
        if (!m_file)
            fail(sf.sf_strerror(nullptr));
        // The commands' results differ from one to the other; the file's error state tells.
        if (format == WebAudioFormat::OggVorbis) {
            double quality = kOggQuality;
            sf.sf_command(m_file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
        } else {
            int mode = SF_BITRATE_MODE_CONSTANT;
            double level = kMp3CompressionLevel;
            sf.sf_command(m_file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            sf.sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
        if (sf.sf_error(m_file) != SF_ERR_NO_ERROR)
            fail("the encoder refused its settings: " + withoutFullStop(sf.sf_strerror(m_file)));
    }

    // Everything but a committed file goes.
    void discard() noexcept
    {
        if (m_file)
            sndFile().sf_close(std::exchange(m_file, nullptr));
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
        if (!m_committed && !m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }

    // The system's reason when a write failed, as that is the one the user can act on.
    [[noreturn]] void fail(const char* libraryReason) const
    {
        throw Error("Cannot write " + m_output + ": "
                    + (m_errno ? systemError(m_errno) : withoutFullStop(libraryReason)));
    }
    [[noreturn]] void fail(const QByteArray& libraryReason) const { fail(libraryReason.constData()); }

    static EncodedOutput& self(void* data) { return *static_cast<EncodedOutput*>(data); }

    static sf_count_t length(void* data)
    {
        struct stat status {};
        return ::fstat(self(data).m_fd, &status) == 0 ? sf_count_t(status.st_size) : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* data)
    {
        return ::lseek(self(data).m_fd, off_t(offset), whence);
    }
    static sf_count_t tell(void* data) { return ::lseek(self(data).m_fd, 0, SEEK_CUR); }
    static sf_count_t read(void* buffer, sf_count_t count, void* data)
    {
        const ssize_t got = ::read(self(data).m_fd, buffer, size_t(count));
        return got < 0 ? 0 : got;
    }
    static sf_count_t write(const void* buffer, sf_count_t count, void* data)
    {
        EncodedOutput& out = self(data);
        sf_count_t done = 0;
        while (done < count && out.m_errno == 0) {
            const ssize_t put = ::write(out.m_fd, static_cast<const char*>(buffer) + done, size_t(count - done));
            if (put < 0 && errno != EINTR)
                out.m_errno = errno;
            else if (put > 0)
                done += put;
        }
        return done;
    }

    SF_VIRTUAL_IO m_io{&EncodedOutput::length, &EncodedOutput::seek, &EncodedOutput::read, &EncodedOutput::write,
                       &EncodedOutput::tell};
    QByteArray m_output;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_errno = 0; // the first write error, kept for the message
    SNDFILE* m_file = nullptr;
    bool m_committed = false;
};

// What is exported, 44.1 kHz stereo, a block at a time.
class Source {
public:
    virtual ~Source() = default;
    // Replaces samples with the next frames (possibly none); false once there are no more.
    virtual bool pull(std::vector<float>& samples) = 0;
    // How much of the music has been pulled, 0 to 1.
    virtual double fraction() const = 0;
};

// A MIDI file played by a synthesizer of its own (the preview's may be playing), as fast as it
// renders, by the preview's own rules.
class MidiSource : public Source {
public:
    MidiSource(const QByteArray& input, QByteArray midi) : m_input(input), m_song(m_synth, std::move(midi))
    {
        if (!m_song.start())
            throw Error("FluidSynth could not play " + m_input);
    }

    bool pull(std::vector<float>& samples) override
    {
        samples.resize(std::size_t(kBlockFrames) * kChannels);
        if (!m_song.render(samples.data(), kBlockFrames))
            return false;
        if (m_song.foundNoMusic())
            throw Error("Cannot export " + m_input + ": FluidSynth found no music in it");
        return true;
    }

    double fraction() const override { return m_song.fraction(); }

private:
    QByteArray m_input;
    MidiSynth m_synth;
    MidiSong m_song;
};

// Band-limited conversion to 44.1 kHz for stereo frames.
class Resampler {
public:
    explicit Resampler(int rate) : m_ratio(double(kOutputRate) / rate)
    {
        const SampleRateLibrary& src = sampleRate();
        require(src);
        int error = 0;
        m_state = src.src_new(SRC_SINC_MEDIUM_QUALITY, kChannels, &error);
        if (!m_state)
            throw Error(QByteArray("Cannot convert the sample rate: ") + src.src_strerror(error));
    }
    ~Resampler() { sampleRate().src_delete(m_state); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts frames into out; with last, also what the converter still holds.
    void process(const std::vector<float>& in, bool last, std::vector<float>& out)
    {
        out.clear();
        SRC_DATA data{};
        data.data_in = in.data();
        data.input_frames = long(in.size() / kChannels);
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = m_ratio;
        std::vector<float> chunk(std::size_t(kBlockFrames * m_ratio + 64) * kChannels);
        while (true) {
            data.data_out = chunk.data();
            data.output_frames = long(chunk.size() / kChannels);
            if (const int error = sampleRate().src_process(m_state, &data))
                throw Error(QByteArray("Cannot convert the sample rate: ") + sampleRate().src_strerror(error));
            out.insert(out.end(), chunk.begin(), chunk.begin() + data.output_frames_gen * kChannels);
            data.data_in += data.input_frames_used * kChannels;
            data.input_frames -= data.input_frames_used;
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
                break;
        }
    }

private:
    double m_ratio;
    SRC_STATE* m_state = nullptr;
};

// Any sound file libsndfile reads, as stereo at 44.1 kHz.
class SoundFileSource : public Source {
public:
    explicit SoundFileSource(const QByteArray& input) : m_input(input)
    {
        const SndFileLibrary& sf = sndFile();
        m_file = sf.sf_open(input.constData(), SFM_READ, &m_info);
        if (!m_file)
            throw Error("Cannot export " + input + ": it is neither a MIDI file nor a sound file Tunewick can read ("
                        + withoutFullStop(sf.sf_strerror(nullptr)) + ")");
        if (m_info.channels < 1 || m_info.samplerate < 1) {
            sf.sf_close(m_file);
            throw Error("Cannot export " + input + ": it holds no sound");
        }
        if (m_info.samplerate != kOutputRate) {
            try {
                m_resampler = std::make_unique<Resampler>(m_info.samplerate);
            } catch (...) {
                sf.sf_close(m_file);
                throw;
            }
        }
    }
    ~SoundFileSource() override { sndFile().sf_close(m_file); }
    SoundFileSource(const SoundFileSource&) = delete;
    SoundFileSource& operator=(const SoundFileSource&) = delete;

    bool pull(std::vector<float>& samples) override
    {
        if (m_finished)
            return false;
        const SndFileLibrary& sf = sndFile();
        const int channels = m_info.channels;
        m_read.resize(std::size_t(kBlockFrames) * channels);
        const sf_count_t frames = std::max<sf_count_t>(0, sf.sf_readf_float(m_file, m_read.data(), kBlockFrames));
        if (sf.sf_error(m_file) != SF_ERR_NO_ERROR)
            throw Error("Cannot read " + m_input + ": " + withoutFullStop(sf.sf_strerror(m_file)));
        m_frames += frames;
        m_finished = frames == 0;
        // Mono plays on both sides; of more channels, the front left and right.
        m_stereo.resize(std::size_t(frames) * kChannels);
        for (sf_count_t i = 0; i < frames; ++i) {
            m_stereo[i * 2] = m_read[i * channels];
            m_stereo[i * 2 + 1] = m_read[i * channels + (channels > 1 ? 1 : 0)];
        }
        if (m_resampler)
            m_resampler->process(m_stereo, m_finished, samples);
        else
            samples.swap(m_stereo);
        return true;
    }

    double fraction() const override
    {
        return m_info.frames > 0 ? double(m_frames) / double(m_info.frames) : (m_finished ? 1.0 : 0.0);
    }

private:
    QByteArray m_input;
    SF_INFO m_info{};
    SNDFILE* m_file = nullptr;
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

// The MIDI data of a file that is one (a Standard MIDI File, or the RIFF form that wraps one),
// read only when it is no larger than a MIDI file can reasonably be; empty for any other file.
QByteArray readMidi(const QByteArray& input)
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
        return {};
    if (status.st_size > kMaxMidiBytes)
        throw Error("Cannot export " + input + ": a MIDI file larger than 16 MiB is refused");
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
    QByteArray midi = standardMidiFileOf(content);
    if (midi.isEmpty())
        throw Error("Cannot export " + input + ": its RIFF MIDI form holds no MIDI data");
    return midi;
}

} // namespace

std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    if (lower.endsWith(".ogg"))
        return WebAudioFormat::OggVorbis;
    if (lower.endsWith(".mp3"))
        return WebAudioFormat::Mp3;
    return std::nullopt;
}

void exportWebAudio(const QByteArray& input, const QByteArray& output, WebAudioFormat format,
                    const ExportProgress& progress)
{
    require(sndFile());
    Progress report(progress);
    report.at(0);
    std::unique_ptr<Source> source;
    if (QByteArray midi = readMidi(input); !midi.isEmpty())
        source = std::make_unique<MidiSource>(input, std::move(midi));
    else
        source = std::make_unique<SoundFileSource>(input);
    EncodedOutput out(output, format);
    std::vector<float> samples;
    while (source->pull(samples)) {
        out.write(samples);
        report.at(source->fraction());
    }
    report.at(1.0);
    out.commit();
}

} // namespace tunewick
