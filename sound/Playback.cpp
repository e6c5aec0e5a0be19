#include "sound/Playback.h"

#include "core/Error.h"
#include "system/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace tunewick {

// Frames handed from one writer thread to one reader thread without a lock.
class PlaybackEngine::Ring {
public:
    std::size_t readable() const
    {
        return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
    }
    std::size_t writable() const
    {
        return kRingFrames - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
    }

    // Writer: as many of the frames as fit; how many that was.
    std::size_t write(const float* stereo, std::size_t frames)
    {
        const std::size_t written = m_written.load(std::memory_order_relaxed);
        frames = std::min(frames, writable());
        copy(stereo, frames, written, /*in=*/true, nullptr);
        m_written.store(written + frames, std::memory_order_release);
        return frames;
    }

    // Reader: up to this many frames; how many there were.
    std::size_t read(float* stereo, std::size_t frames)
    {
        const std::size_t read = m_read.load(std::memory_order_relaxed);
        frames = std::min(frames, readable());
        copy(nullptr, frames, read, /*in=*/false, stereo);
        m_read.store(read + frames, std::memory_order_release);
        return frames;
    }

    // Only while neither side runs.
    void clear()
    {
        m_read.store(0);
        m_written.store(0);
    }

private:
    void copy(const float* from, std::size_t frames, std::size_t at, bool in, float* to)
    {
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t place = (at + done) % kRingFrames;
            const std::size_t run = std::min(frames - done, kRingFrames - place);
            float* slot = m_frames.data() + place * kSampleChannels;
            if (in)
                std::memcpy(slot, from + done * kSampleChannels, run * kSampleChannels * sizeof(float));
            else
                std::memcpy(to + done * kSampleChannels, slot, run * kSampleChannels * sizeof(float));
            done += run;
        }
    }

    std::vector<float> m_frames = std::vector<float>(kRingFrames * kSampleChannels);
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};

PlaybackEngine::PlaybackEngine(PlaybackClock& clock, AudioOutput& output, Worker worker)
    : m_clock(clock)
    , m_output(output)
    , m_worker(worker)
    , m_ring(std::make_unique<Ring>())
{
}

PlaybackEngine::~PlaybackEngine()
{
    m_clock.cancelTimer();
    closeOutput();
}

void PlaybackEngine::load(std::unique_ptr<SampleSource> source)
{
    unload();
    m_source = std::move(source);
    if (!m_source)
        return;
    {
        const std::lock_guard lock(m_renderMutex);
        m_atEnd = false;
        m_heardSinceStart = false;
    }
    m_sourceEnded = false;
    m_sourceError.clear();
    if (openOutput())
        startWorker();
    idleLater();
}

void PlaybackEngine::unload()
{
    stopWorker();
    {
        // The output, if open, stays so: the next sound is heard as soon.
        const std::lock_guard lock(m_renderMutex);
        m_rendering = false;
        m_atEnd = false;
        ++m_generation;
        m_ring->clear();
    }
    m_pending.clear();
    m_pendingAt = 0;
    m_rewind = false;
    m_source.reset();
    m_playing = false;
    idleLater();
}

bool PlaybackEngine::play()
{
    if (!m_source)
        return false;
    if (!openOutput()) {
        m_playing = false;
        return false;
    }
    m_clock.cancelTimer();
    restartIfStale();
    {
        const std::lock_guard lock(m_renderMutex);
        if (m_atEnd) {
            // The worker has nothing left of the last run: the ring is empty.
            ++m_generation;
            m_atEnd = false;
            m_sourceEnded = false;
            m_rewind = true;
            m_sourceError.clear();
            m_heardSinceStart = false;
        }
        m_rendering = true;
    }
    m_playing = true;
    startWorker();
    {
        // So that a worker between its check and its wait cannot miss the rewind.
        const std::lock_guard lock(m_wakeMutex);
    }
    m_wake.notify_one();
    watchForStall();
    return true;
}

void PlaybackEngine::restartIfStale()
{
    {
        const std::lock_guard lock(m_renderMutex);
        if (m_atEnd || m_heardSinceStart || !m_source->stale())
            return;
    }
    // Nothing of it was heard yet: what the worker pulled ahead is pulled again as it is now.
    stopWorker();
    const std::lock_guard lock(m_renderMutex);
    m_ring->clear();
    m_pending.clear();
    m_pendingAt = 0;
    m_sourceEnded = false;
    m_sourceError.clear();
    m_rewind = true;
}

void PlaybackEngine::watchForStall()
{
    m_rendersSeen = m_renders;
    m_clock.startTimer(kStallLimit, [this] {
        if (!m_playing)
            return;
        if (m_renders == m_rendersSeen)
            lost(m_outputSession, QStringLiteral("the output stopped"));
        else
            watchForStall();
    });
}

void PlaybackEngine::pause()
{
    {
        const std::lock_guard lock(m_renderMutex);
        m_rendering = false;
    }
    m_playing = false;
    idleLater();
}

bool PlaybackEngine::openOutput()
{
    if (m_outputOpen)
        return true;
    const unsigned session = ++m_outputSession;
    QString problem;
    const bool opened = m_output.open([this](float* stereo, int frames) { render(stereo, frames); },
                                      [this, session](const QString& reason) {
                                          m_clock.post([this, alive = std::weak_ptr(m_alive), session, reason] {
                                              if (alive.lock())
                                                  lost(session, reason);
                                          });
                                      },
                                      problem);
    m_outputOpen = opened;
    m_outputProblem = opened ? QString() : QStringLiteral("No sound: ") + problem;
    return opened;
}

void PlaybackEngine::closeOutput()
{
    if (m_outputOpen) {
        m_output.close();
        m_outputOpen = false;
    }
    stopWorker();
}

void PlaybackEngine::startWorker()
{
    if (m_worker != Worker::OwnThread || m_thread.joinable() || !m_source)
        return;
    m_quit = false;
    m_thread = std::thread([this] { workerLoop(); });
}

void PlaybackEngine::stopWorker()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_wakeMutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

bool PlaybackEngine::wantsFill() const
{
    return m_rewind || (!m_sourceEnded && m_ring->writable() >= kRefillFrames);
}

void PlaybackEngine::workerLoop()
{
    while (true) {
        {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait(lock, [this] { return m_quit || wantsFill(); });
            if (m_quit)
                return;
        }
        fill();
    }
}

void PlaybackEngine::fill()
{
    try {
        if (m_rewind.exchange(false)) {
            m_pending.clear();
            m_pendingAt = 0;
            if (!m_source->rewind())
                throw Error("The sound cannot be played again");
        }
        while (!m_quit && !m_sourceEnded) {
            if (m_pendingAt < m_pending.size()) {
                const std::size_t frames = (m_pending.size() - m_pendingAt) / kSampleChannels;
                const std::size_t written = m_ring->write(m_pending.data() + m_pendingAt, frames);
                m_pendingAt += written * kSampleChannels;
                if (written < frames)
                    return; // full
                continue;
            }
            m_pendingAt = 0;
            if (!m_source->pull(m_pending)) {
                m_pending.clear();
                m_sourceEnded = true;
            }
        }
    } catch (const Error& error) {
        m_pending.clear();
        m_pendingAt = 0;
        m_sourceError = errorText(error);
        m_sourceEnded = true;
    }
}

void PlaybackEngine::render(float* stereo, int frames)
{
    ++m_renders;
    const std::size_t wanted = std::size_t(std::max(frames, 0));
    std::size_t got = 0;
    {
        const std::lock_guard lock(m_renderMutex);
        if (m_rendering) {
            if (m_worker == Worker::InRender && (m_ring->readable() < wanted || m_rewind))
                fill();
            got = m_ring->read(stereo, wanted);
            m_heardSinceStart = m_heardSinceStart || got > 0;
            if (got < wanted && m_sourceEnded && m_ring->readable() == 0) {
                m_rendering = false;
                m_atEnd = true;
                const unsigned generation = m_generation;
                QString error = m_sourceError;
                m_clock.post([this, alive = std::weak_ptr(m_alive), generation, error] {
                    if (alive.lock())
                        ended(generation, error);
                });
            }
        }
    }
    std::fill(stereo + got * kSampleChannels, stereo + wanted * kSampleChannels, 0.0F);
    if (m_worker == Worker::OwnThread && m_ring->writable() >= kRefillFrames && !m_sourceEnded)
        m_wake.notify_one();
}

void PlaybackEngine::ended(unsigned generation, const QString& error)
{
    {
        // A notice from a sound since unloaded or started again is not for us.
        const std::lock_guard lock(m_renderMutex);
        if (generation != m_generation)
            return;
    }
    m_playing = false;
    idleLater();
    if (m_finished)
        m_finished(error);
}

void PlaybackEngine::lost(unsigned session, const QString& reason)
{
    // From an output since closed: the one open now is fine.
    if (!m_outputOpen || session != m_outputSession)
        return;
    {
        const std::lock_guard lock(m_renderMutex);
        m_rendering = false;
    }
    m_playing = false;
    m_clock.cancelTimer();
    closeOutput();
    m_outputProblem = QStringLiteral("The sound device was lost: ") + reason;
    if (m_outputLost)
        m_outputLost();
}

void PlaybackEngine::idleLater()
{
    if (!m_outputOpen || m_playing)
        return;
    m_clock.startTimer(kIdleClose, [this] {
        if (!m_playing)
            closeOutput();
    });
}

} // namespace tunewick
