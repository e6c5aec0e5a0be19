#include "sound/WebAudio.h"

#include "core/FileReplacement.h"
#include "sound/FluidSynth.h"
#include "sound/Level.h"
#include "sound/MidiSynth.h"
#include "sound/SampleSource.h"
#include "sound/SndFileLibrary.h"
#include "sound/SoundFileTypes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tunewick {

namespace {

// Progress is told each time the export has gone this much further, so 200 times at most,
// and asked whether to go on at least every few blocks (a tenth of a second of sound at most),
// however slowly the fraction moves: a very long or damaged file may stay at 0 % for minutes.
constexpr double kProgressStep = 0.005;
constexpr int kBlocksBetweenAsks = 4;
// A page's background sound is heard through laptop and phone speakers and is fetched on every
// visit: the settings listening tests find transparent for most music at the lowest weight.
// Vorbis quality 4 (about 128 kbit/s; libsndfile's quality 0.4 is oggenc -q 4).
constexpr double kOggQuality = 0.4;
// LAME's variable rate -V 5 (about 130 kbit/s): libsndfile's level is the -V setting over ten.
constexpr int kMp3BitrateMode = SF_BITRATE_MODE_VARIABLE;
constexpr double kMp3CompressionLevel = 0.5;
// Blocks rendered ahead of the encoder: a fraction of a second of sound, so memory stays flat.
constexpr std::size_t kQueuedBlocks = 16;

class Progress {
public:
    explicit Progress(const ExportProgress& report) : m_report(report) {}

    void at(double fraction)
    {
        fraction = std::clamp(fraction, 0.0, 1.0);
        const bool further = m_last < 0 || fraction >= m_last + kProgressStep || (fraction == 1.0 && m_last < 1.0);
        if (!further && ++m_unasked < kBlocksBetweenAsks)
            return;
        m_unasked = 0;
        if (further)
            m_last = fraction;
        if (m_report && !m_report(m_last))
            throw ExportCancelled();
    }

private:
    const ExportProgress& m_report;
    double m_last = -1;
    int m_unasked = 0;
};

// Blocks of samples from the thread that renders or decodes to the one that encodes, at most
// kQueuedBlocks at a time.
class BlockQueue {
public:
    // Waits for room; false once the encoder has stopped, and the block is then dropped.
    bool push(std::vector<float>& block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_blocks.size() < kQueuedBlocks || m_stopped; });
        if (m_stopped)
            return false;
        m_blocks.push_back(std::move(block));
        if (!m_free.empty()) {
            block = std::move(m_free.back());
            m_free.pop_back();
        }
        m_changed.notify_all();
        return true;
    }

    // Waits for a block; false when there are no more (all were taken) or the export stopped.
    // The block it replaces is kept for the renderer to reuse.
    bool pop(std::vector<float>& block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_finished || m_stopped; });
        if (m_stopped || m_blocks.empty())
            return false;
        if (block.capacity() > 0 && m_free.size() < kQueuedBlocks)
            m_free.push_back(std::move(block));
        block = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_changed.notify_all();
        return true;
    }

    // No more blocks will come; the encoder takes those still queued.
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    // Nothing more is rendered or encoded.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_blocks;
    std::vector<std::vector<float>> m_free;
    bool m_finished = false;
    bool m_stopped = false;
};

// Where the sound goes: libsndfile writes through our own calls into a replacement of the
// output, which takes the output's place only at commit().
class EncodedOutput {
public:
    EncodedOutput(const FilePath& output, WebAudioFormat format) : m_file(output, kExportReplacement) { open(format); }

    ~EncodedOutput()
    {
        if (m_sound)
            sndFile().sf_close(std::exchange(m_sound, nullptr));
    }

    EncodedOutput(const EncodedOutput&) = delete;
    EncodedOutput& operator=(const EncodedOutput&) = delete;

    void write(const std::vector<float>& samples)
    {
        const auto frames = sf_count_t(samples.size() / kSampleChannels);
        if (frames && sndFile().sf_writef_float(m_sound, samples.data(), frames) != frames)
            fail();
    }

    void commit()
    {
        const int closed = sndFile().sf_close(std::exchange(m_sound, nullptr));
        if (closed != 0 || m_errno != 0)
            fail();
        m_file.commit();
    }

private:
    void open(WebAudioFormat format)
    {
        SF_INFO info{};
        info.samplerate = kSampleRate;
        info.channels = kSampleChannels;
        info.format = format == WebAudioFormat::OggVorbis ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                                          : SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        const SndFileLibrary& sf = sndFile();
        m_sound = sf.sf_open_virtual(&m_io, SFM_WRITE, &info, this);
        if (!m_sound)
            fail();
        // The commands' results differ from one to the other; the file's error state tells.
        if (format == WebAudioFormat::OggVorbis) {
            double quality = kOggQuality;
            sf.sf_command(m_sound, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
        } else {
            int mode = kMp3BitrateMode;
            double level = kMp3CompressionLevel;
            sf.sf_command(m_sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            sf.sf_command(m_sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
        if (sf.sf_error(m_sound) != SF_ERR_NO_ERROR)
            m_file.fail(QByteArray("the encoder refused its settings"));
    }

    // The system's reason when a write failed, as that is the one the user can act on; the
    // library's own text is not for users.
    [[noreturn]] void fail() const
    {
        if (m_errno != 0)
            m_file.fail(m_errno);
        m_file.fail(QByteArray("the encoder failed"));
    }

    static EncodedOutput& self(void* data) { return *static_cast<EncodedOutput*>(data); }

    static sf_count_t length(void* data)
    {
        struct stat status {};
        return ::fstat(self(data).m_file.fd(), &status) == 0 ? sf_count_t(status.st_size) : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* data)
    {
        return ::lseek(self(data).m_file.fd(), off_t(offset), whence);
    }
    static sf_count_t tell(void* data) { return ::lseek(self(data).m_file.fd(), 0, SEEK_CUR); }
    static sf_count_t read(void* buffer, sf_count_t count, void* data)
    {
        const ssize_t got = ::read(self(data).m_file.fd(), buffer, size_t(count));
        return got < 0 ? 0 : got;
    }
    static sf_count_t write(const void* buffer, sf_count_t count, void* data)
    {
        EncodedOutput& out = self(data);
        sf_count_t done = 0;
        while (done < count && out.m_errno == 0) {
            const ssize_t put = ::write(out.m_file.fd(), static_cast<const char*>(buffer) + done, size_t(count - done));
            if (put < 0 && errno != EINTR)
                out.m_errno = errno;
            else if (put > 0)
                done += put;
        }
        return done;
    }

    SF_VIRTUAL_IO m_io{&EncodedOutput::length, &EncodedOutput::seek, &EncodedOutput::read, &EncodedOutput::write,
                       &EncodedOutput::tell};
    FileReplacement m_file;
    int m_errno = 0; // the first write error, kept for the message
    SNDFILE* m_sound = nullptr;
};

// The input as it was when the export began: a file that shrinks or grows meanwhile would give
// a part of the old sound or of the new one.
class InputWatch {
public:
    explicit InputWatch(const QByteArray& input) : m_input(input), m_before(now()) {}

    void checkUnchanged() const
    {
        const std::optional<struct stat> after = now();
        if (!m_before || !after || !isSame(*m_before, *after))
            throw Error(m_input + " changed while it was being exported");
    }

private:
    std::optional<struct stat> now() const
    {
        struct stat status {};
        if (::stat(m_input.constData(), &status) != 0)
            return std::nullopt;
        return status;
    }
    static bool isSame(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
            && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    QByteArray m_input;
    std::optional<struct stat> m_before;
};

} // namespace

namespace {

// Of the progress, the part a measuring pass takes: it renders but does not encode.
constexpr double kMeasuringShare = 0.3;

// Pulls the source here and hands each block to take() on a thread beside it, then calls
// done() there after the last: together they take about as long as the slower of the two.
// Progress runs from `from` to `to`.
void pipe(SampleSource& source, const std::function<void(std::vector<float>&)>& take, const std::function<void()>& done,
          Progress& report, double from, double to)
{
    BlockQueue queue;
    std::exception_ptr takerError;
    std::thread taker([&queue, &take, &done, &takerError] {
        try {
            std::vector<float> block;
            while (queue.pop(block))
                take(block);
            done();
        } catch (...) {
            takerError = std::current_exception();
            queue.stop();
        }
    });
    // However this thread leaves, the other stops and is waited for before what it uses goes.
    struct TakerStop {
        BlockQueue& queue;
        std::thread& thread;
        TakerStop(BlockQueue& q, std::thread& t) : queue(q), thread(t) {}
        TakerStop(const TakerStop&) = delete;
        TakerStop& operator=(const TakerStop&) = delete;
        ~TakerStop()
        {
            queue.stop();
            if (thread.joinable())
                thread.join();
        }
    } const stopTaker(queue, taker);

    std::vector<float> samples;
    while (source.pull(samples)) {
        if (!samples.empty() && !queue.push(samples))
            break;
        report.at(from + (to - from) * source.fraction());
    }
    queue.finish();
    report.at(to);
    taker.join();
    if (takerError)
        std::rethrow_exception(takerError);
}

// The gain that brings the input to the level the user chose: a first pass measures it, and
// the source goes back to its start for the second. MIDI renders the same each time, so
// nothing of the first pass need be kept.
double exportGain(SampleSource& source, const WebAudioExport& job, Progress& report)
{
    const std::optional<double> target = job.level().targetFor(source.isMidi());
    if (!target)
        return 1.0;
    LoudnessOfBlocks loudness(*target);
    pipe(
        source, [&loudness](std::vector<float>& block) { loudness.add(block); }, [] {}, report, 0.0, kMeasuringShare);
    if (!source.rewind())
        throw Error("Cannot export " + job.input().bytes()
                    + ": it cannot be read a second time to measure its loudness");
    return loudness.gain();
}

} // namespace

void exportWebAudio(const WebAudioExport& job, const ExportProgress& progress)
{
    require(sndFile());
    const QByteArray& input = job.input().bytes();
    Progress report(progress);
    report.at(0);
    const InputWatch watch(input);
    // Its own synthesizer: the preview's may be playing on another thread.
    const std::unique_ptr<SampleSource> source = openSampleSource(input, [soundFont = job.soundFont()] {
        return std::make_shared<const MidiSynth>(soundFont.isEmpty() ? findSoundFont() : soundFont.bytes());
    });
    EncodedOutput out(job.output(), job.format());
    const bool measured = job.level().targetFor(source->isMidi()).has_value();
    // The synthesizer or decoder runs here; the leveller and the encoder beside it.
    Leveller leveller(exportGain(*source, job, report), kEncoderPeakCeilingDb);
    std::vector<float> levelled;
    pipe(
        *source,
        [&](std::vector<float>& block) {
            leveller.process(block, levelled);
            out.write(levelled);
        },
        [&] {
            leveller.finish(levelled);
            out.write(levelled);
        },
        report, measured ? kMeasuringShare : 0.0, 1.0);
    // Silence is not a sound for a page: nothing is written.
    if (!leveller.heard())
        throw Error(noSoundText(input));
    watch.checkUnchanged();
    out.commit();
}

void encodeWebAudio(SampleSource& source, const FilePath& output, WebAudioFormat format)
{
    require(sndFile());
    const ExportProgress none;
    Progress report(none);
    EncodedOutput out(output, format);
    pipe(
        source, [&out](std::vector<float>& block) { out.write(block); }, [] {}, report, 0.0, 1.0);
    out.commit();
}

} // namespace tunewick
