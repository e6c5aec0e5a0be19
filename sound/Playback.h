#pragma once

#include "sound/SampleSource.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tunewick {

// The thread the engine answers on, and its sense of time: the window's event loop in the
// program, a loop turned by hand in tests.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // Runs the task later on the engine's thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs the task on the engine's thread once the delay has passed; a later call replaces
    // the waiting task, and cancelTimer() drops it.
    virtual void startTimer(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual void cancelTimer() = 0;
};

// Where the sound goes: between start() and stop(), within open() and close(), it asks from a
// thread of its own for each period of interleaved 44.1 kHz stereo floats. That thread must not
// wait: render takes no lock and allocates nothing.
class AudioOutput {
public:
    using Render = std::function<void(float* stereo, int frames)>;
    // From any thread: the device went away, for this reason.
    using Lost = std::function<void(const QString& reason)>;

    virtual ~AudioOutput() = default;
    // Makes ready, so that start() is heard at once. False with the user's text, why there is
    // no sound, when the output cannot be opened.
    virtual bool open(Render render, Lost lost, QString& problem) = 0;
    // Once it returns, render runs no more.
    virtual void close() = 0;
    // Starts asking for sound; false with the user's text when it cannot.
    virtual bool start(QString& problem)
    {
        (void)problem;
        return true;
    }
    // Once it returns, render runs no more until start(), and what the device still holds is
    // all that is heard: an output that can drop it does, so that Pause is silent at once.
    virtual void stop() {}
    // As stop(), for a pause: what the device took and did not play yet is heard first at the
    // next start(), so the sound goes on from where it fell silent. stop() drops it.
    virtual void hold() { stop(); }
    // The sound's end was rendered: as stop(), but what the device holds plays out.
    virtual void finish() { stop(); }
};

// Plays one sound at a time from a sample source onto an output. A worker thread pulls the
// source ahead of the output into a ring, so the output's thread only copies; the worker runs,
// and the output stays open, only while something plays or for a moment after. Pause keeps the
// place; Play after the end starts again from the beginning. Driven from the clock's thread.
class PlaybackEngine {
public:
    // Where the source is pulled: on a worker thread of the engine's own, or, for tests that
    // turn everything by hand, inside the output's render call.
    enum class Worker { OwnThread, InRender };

    // About 370 ms ahead of the output, refilled once a quarter of it has been played: the
    // worker wakes about ten times a second, and a slow block (a dense chord, a disk's hiccup)
    // has a quarter of a second to arrive.
    static constexpr std::size_t kRingFrames = 16384;
    static constexpr std::size_t kRefillFrames = kRingFrames / 4;
    // Nothing playing for this long closes the output and ends the worker.
    static constexpr std::chrono::milliseconds kIdleClose{1000};
    // An output that asks for nothing for this long while playing has gone, whether or not it
    // says so: SDL's PipeWire driver goes quiet when the server stops, where its PulseAudio
    // driver reports the device removed.
    static constexpr std::chrono::milliseconds kStallLimit{2000};

    PlaybackEngine(PlaybackClock& clock, AudioOutput& output, Worker worker = Worker::OwnThread);
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Takes the sound at its start, in place of any other, and opens the output so that Play
    // is heard at once. The sound is loaded even when the output cannot be opened:
    // outputProblem() then says why.
    void load(std::unique_ptr<SampleSource> source);
    void unload();
    bool isLoaded() const { return m_source != nullptr; }

    // From the place, or from the beginning after the end. False when the output cannot be
    // opened; outputProblem() says why.
    bool play();
    // Keeps the place.
    void pause();
    bool isPlaying() const { return m_playing; }
    bool isOutputOpen() const { return m_outputOpen; }

    // Why nothing can be heard: empty while the output opened or was not yet asked for.
    const QString& outputProblem() const { return m_outputProblem; }

    // The sound was played to its end, or its source failed (the reason; empty at a plain end).
    void setFinishedHandler(std::function<void(const QString& error)> handler) { m_finished = std::move(handler); }
    // The output went away while open; outputProblem() tells it.
    void setOutputLostHandler(std::function<void()> handler) { m_outputLost = std::move(handler); }

private:
    class Ring;

    bool openOutput();
    void closeOutput();
    void startWorker();
    void stopWorker();
    void workerLoop();
    void wakeWorker();
    // Pulls the source into the ring until it is full or the source has ended.
    void fill();
    bool wantsFill() const;
    void render(float* stereo, int frames);
    // How the output stops: dropping what it holds (Drop, even when it stopped before, as a
    // pause keeps it), keeping it for the next start (Hold), or playing it out (PlayOut).
    enum class Stop { Drop, Hold, PlayOut };
    void stopRendering(Stop how = Stop::Drop);
    // Before Play: a source whose start changed (its level was measured) and of which nothing
    // was heard is pulled again from its start, as it now is.
    void restartIfStale();
    // On the thread that fills: tells the engine's thread that the end was played.
    void reportEnd();
    void ended(unsigned generation, const QString& error);
    void lost(unsigned session, const QString& reason);
    void idleLater();
    void watchForStall();

    PlaybackClock& m_clock;
    AudioOutput& m_output;
    // What the engine posts runs only while it lives: a clock may outlive it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    const Worker m_worker;
    std::function<void(const QString&)> m_finished;
    std::function<void()> m_outputLost;

    // The clock's thread only.
    std::unique_ptr<SampleSource> m_source;
    bool m_playing = false;
    bool m_outputOpen = false;
    unsigned m_outputSession = 0;
    QString m_outputProblem;
    std::thread m_thread;

    // The ring between the worker, which writes, and the output, which reads.
    std::unique_ptr<Ring> m_ring;
    std::vector<float> m_pending; // pulled but not yet in the ring, from m_pendingAt
    std::size_t m_pendingAt = 0;
    std::atomic<bool> m_sourceEnded{false};
    std::atomic<bool> m_rewind{false};
    std::atomic<bool> m_quit{false};
    QString m_sourceError; // the thread that fills only
    // Counts the reasons to look again; the worker sleeps on it.
    std::atomic<unsigned> m_wakeups{0};

    // Shared with the output's thread, which only reads and sets flags.
    std::atomic<unsigned> m_renders{0};
    unsigned m_rendersSeen = 0; // the clock's thread only
    std::atomic<bool> m_rendering{false};
    std::atomic<bool> m_renderedEnd{false};     // the last frame was played: Play starts over
    std::atomic<bool> m_endPending{false};      // ... and the worker is yet to tell it
    std::atomic<unsigned> m_endGeneration{0};   // of the sound whose end it was
    std::atomic<unsigned> m_generation{0};      // changed by the clock's thread while render is stopped
    std::atomic<bool> m_heardSinceStart{false}; // the output took frames since the start
};

} // namespace tunewick
