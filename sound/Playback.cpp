/*
 * Moves sound from a source to an output across up to three threads. The clock's thread loads,
 * starts, pauses and closes; a worker pulls blocks into a ring; the output's thread copies them
 * out in render and fills any gap with silence. With Worker::InRender the pulling happens inside
 * render instead. The end travels back the other way: render finds the ring drained, a notice is
 * posted, and the clock's thread acts on it only if its generation is still current. Rendering and
 * worker must both be stopped before the ring is cleared or the source dropped, and one clock
 * timer serves both the stall watch and the idle close.
 */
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
        // Both counters only grow between clears, and their difference is the fill: 20000 written
        // and 5000 read leave 15000 readable and 1384 writable. The acquire pairs with the release
        // in write(), so the samples counted here are already in place.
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
        // Stored after the copy: once the writer sees the new count it may overwrite these slots.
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
    // Splits a run that passes the end of the storage. With at = 16000 and 1000 frames, the first
    // pass copies 384 up to slot 16384 and the second copies 616 from slot 0.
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
    m_sourceEnded = false;
    m_sourceError.clear();
    m_heardSinceStart = false;
    if (openOutput())
        startWorker();
    idleLater();
}

void PlaybackEngine::restartIfStale()
{
    if (m_renderedEnd || m_heardSinceStart || !m_source->stale())
        return;
    // Render is stopped; with the worker stopped too, the ring is ours to empty. The rewind
    // drops what the worker held besides.
    stopWorker();
    stopRendering();
    m_ring->clear();
    m_sourceEnded = false;
    m_rewind = true;
}

void PlaybackEngine::stopRendering(Stop how)
{
    // The output first: after it, render is not running and will not run.
    if (m_outputOpen && (m_rendering || how == Stop::Drop)) {
        if (how == Stop::PlayOut)
            m_output.finish();
        else if (how == Stop::Hold)
            m_output.hold();
        else
            m_output.stop();
    }
    m_rendering = false;
}

void PlaybackEngine::unload()
{
    // The worker pulls from m_source, so it must be joined before the source is reset below.
    stopWorker();
    // The output, if open, stays so: the next sound is heard as soon.
    stopRendering();
    m_renderedEnd = false;
    m_endPending = false;
    // An end notice already posted for the old sound now carries an outdated number, and ended()
    // ignores it.
    ++m_generation;
    m_ring->clear();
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
    // Drops a waiting idle close, which would otherwise shut the output just as it is wanted. It
    // drops the stall watch too, so the early return below has to set that again.
    m_clock.cancelTimer();
    if (m_playing && !m_renderedEnd) {
        watchForStall();
        return true;
    }
    // Still rendering only at the end, before its notice came: the next start is anew.
    if (m_rendering)
        stopRendering();
    restartIfStale();
    if (m_renderedEnd) {
        // The worker has nothing left of the last run: the ring is empty. A notice of that end
        // still on its way carries the old generation.
        ++m_generation;
        m_renderedEnd = false;
        m_sourceEnded = false;
        m_rewind = true;
        m_heardSinceStart = false;
    }
    // Set before start(), since the output may ask for its first period at once and would get
    // silence while this is false.
    m_rendering = true;
    QString problem;
    if (!m_output.start(problem)) {
        m_rendering = false;
        m_playing = false;
        m_outputProblem = QStringLiteral("No sound: ") + problem;
        idleLater();
        return false;
    }
    m_outputProblem.clear();
    m_playing = true;
    startWorker();
    wakeWorker();
    watchForStall();
    return true;
}

void PlaybackEngine::watchForStall()
{
    // Render counts its calls even when it has only silence to give, so an unchanged count means
    // the output stopped asking. If the calls cease just after a snapshot, the next check still
    // sees a change, so noticing can take nearly two limits, about 4 seconds.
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
    // The ring, the pulled remainder and the source stay untouched, and that is what keeps the
    // place.
    stopRendering(Stop::Hold);
    m_playing = false;
    idleLater();
}

bool PlaybackEngine::openOutput()
{
    if (m_outputOpen)
        return true;
    // Each opening gets its own number, which its loss callback carries, so a late report cannot
    // close a newer output.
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
        stopRendering();
        m_output.close();
        m_outputOpen = false;
    }
    m_rendering = false;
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
    // Set before the wake-up, so the woken worker finds it. fill() checks it between blocks too,
    // so the join waits for at most the pull in progress.
    m_quit = true;
    wakeWorker();
    m_thread.join();
}

void PlaybackEngine::wakeWorker()
{
    // A futex wake: no lock, no allocation, so the output's thread may call it.
    m_wakeups.fetch_add(1, std::memory_order_release);
    m_wakeups.notify_one();
}

bool PlaybackEngine::wantsFill() const
{
    return m_rewind || (!m_sourceEnded && m_ring->writable() >= kRefillFrames);
}

void PlaybackEngine::workerLoop()
{
    while (true) {
        // Read before the checks: a wake-up after them changes it, and the wait returns at once.
        const unsigned seen = m_wakeups.load(std::memory_order_acquire);
        if (m_quit)
            return;
        if (m_endPending.exchange(false))
            reportEnd();
        if (wantsFill())
            fill();
        else
            m_wakeups.wait(seen, std::memory_order_acquire);
    }
}

void PlaybackEngine::fill()
{
    try {
        // The rewind is done here, on the filling side, because the leftover block and the error
        // text belong to it. A refused rewind is thrown as an Error and ends the sound like any
        // failed pull.
        if (m_rewind.exchange(false)) {
            m_pending.clear();
            m_pendingAt = 0;
            m_sourceError.clear();
            if (!m_source->rewind())
                throw Error("The sound cannot be played again");
        }
        while (!m_quit && !m_sourceEnded) {
            if (m_pendingAt < m_pending.size()) {
                const std::size_t frames = (m_pending.size() - m_pendingAt) / kSampleChannels;
                const std::size_t written = m_ring->write(m_pending.data() + m_pendingAt, frames);
                m_pendingAt += written * kSampleChannels;
                // With 1000 frames pending and room for 300, 300 go in and m_pendingAt moves past
                // them; the other 700 lead the next fill.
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
        // Frames already in the ring are still played; the error is told only once render has
        // drained them.
        m_sourceError = errorText(error);
        m_sourceEnded = true;
    }
}

void PlaybackEngine::render(float* stereo, int frames)
{
    m_renders.fetch_add(1, std::memory_order_relaxed);
    const std::size_t wanted = std::size_t(std::max(frames, 0));
    std::size_t got = 0;
    if (m_rendering.load(std::memory_order_acquire)) {
        if (m_worker == Worker::InRender && (m_ring->readable() < wanted || m_rewind))
            fill();
        got = m_ring->read(stereo, wanted);
        if (got > 0 && !m_heardSinceStart.load(std::memory_order_relaxed))
            m_heardSinceStart.store(true, std::memory_order_relaxed);
        // The ring is looked at again after m_sourceEnded, because the worker may have added the
        // last frames between the short read and setting the flag. The exchange lets one run
        // report its end just once.
        if (got < wanted && m_sourceEnded && m_ring->readable() == 0 && !m_renderedEnd.exchange(true)) {
            m_endGeneration = m_generation.load();
            if (m_worker == Worker::InRender) {
                reportEnd();
            } else {
                // Posting builds a task and may allocate, which the output's thread must not do,
                // so the worker posts it. The generation is stored first, so the worker finds the
                // right one.
                m_endPending = true;
                wakeWorker();
            }
        }
    }
    // If 1024 frames were wanted and 600 came, the last 424 become zeros; while not rendering, the
    // whole period does.
    std::fill(stereo + got * kSampleChannels, stereo + wanted * kSampleChannels, 0.0F);
    if (m_worker == Worker::OwnThread && !m_sourceEnded && m_ring->writable() >= kRefillFrames)
        wakeWorker();
}

void PlaybackEngine::reportEnd()
{
    m_clock.post([this, alive = std::weak_ptr(m_alive), generation = m_endGeneration.load(), error = m_sourceError] {
        if (alive.lock())
            ended(generation, error);
    });
}

void PlaybackEngine::ended(unsigned generation, const QString& error)
{
    // A notice from a sound since unloaded or started again is not for us.
    if (generation != m_generation)
        return;
    stopRendering(Stop::PlayOut);
    m_playing = false;
    idleLater();
    // Called last, when the state is settled, so the handler may load or play again.
    if (m_finished)
        m_finished(error);
}

void PlaybackEngine::lost(unsigned session, const QString& reason)
{
    // From an output since closed: the one open now is fine.
    if (!m_outputOpen || session != m_outputSession)
        return;
    m_playing = false;
    m_clock.cancelTimer();
    // The source and the ring survive the closing, so a later play() can open an output again and
    // go on.
    closeOutput();
    m_outputProblem = QStringLiteral("The sound device was lost: ") + reason;
    if (m_outputLost)
        m_outputLost();
}

void PlaybackEngine::idleLater()
{
    if (!m_outputOpen || m_playing)
        return;
    // Takes the place of the stall watch on the shared timer. Closing also joins the worker, which
    // play() starts again.
    m_clock.startTimer(kIdleClose, [this] {
        if (!m_playing)
            closeOutput();
    });
}

} // namespace tunewick
