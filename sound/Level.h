#pragma once

#include "sound/Limiter.h"
#include "sound/Loudness.h"
#include "sound/SampleSource.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tunewick {

// What stands between a sound and the output: damaged samples silenced, the sound brought to
// a gain, its peaks held under the ceiling by the limiter. Blocks go in as they come; the
// output lags by the limiter's look-ahead, which finish() gives back.
class Leveller {
public:
    explicit Leveller(double gain, double ceilingDb = kPeakCeilingDb) : m_limiter(gain, ceilingDb) {}

    // Cleans block in place and replaces out with the frames ready.
    void process(std::vector<float>& block, std::vector<float>& out);
    void finish(std::vector<float>& out) { m_limiter.finish(out); }
    void reset(double gain);

    // Whether any cleaned sample, before the gain, reached the silence level since the start.
    bool heard() const { return m_heard; }

private:
    PeakLimiter m_limiter;
    bool m_heard = false;
};

// A sound as the preview plays it, levelled as the export levels it. The gain is asked for at
// the start and at each rewind, never in between, so the level never changes while it plays.
class LevelledSource : public SampleSource {
public:
    using Gain = std::function<double()>; // called from the pulling thread and from stale()

    LevelledSource(std::unique_ptr<SampleSource> source, Gain gain);

    bool pull(std::vector<float>& samples) override;
    double fraction() const override { return m_source->fraction(); }
    bool rewind() override;
    bool isMidi() const override { return m_source->isMidi(); }
    bool stale() const override;

    bool heard() const { return m_leveller.heard(); }

private:
    std::unique_ptr<SampleSource> m_source;
    Gain m_gain;
    std::atomic<double> m_gainInUse;
    Leveller m_leveller;
    std::vector<float> m_block;
    bool m_finished = false;
};

// The blocks of a sound, cleaned, through a loudness meter: the gain that brings them to the
// target.
class LoudnessOfBlocks {
public:
    explicit LoudnessOfBlocks(double targetLufs) : m_target(targetLufs) {}
    void add(std::vector<float>& block);
    double gain() const;

private:
    LoudnessMeter m_meter;
    double m_target;
};

// Pulls the whole source, cleaned, through a loudness meter and back to its start: the gain
// that brings it to the target. goOn(fraction) is asked after every block; false stops it and
// gives nullopt. Raises Error when the source cannot go back to its start.
std::optional<double> measureGain(SampleSource& source, double targetLufs, const std::function<bool(double)>& goOn);

// The preview's loudness of a MIDI file, measured on the worker while the file is open. Until
// the whole file is measured, the gain is that of the music measured so far (after its first
// seconds; before them none), so that a Play that comes first is near the level already.
struct MeasuredLevel {
    std::atomic<bool> ready{false};     // gain is the whole file's
    std::atomic<bool> estimated{false}; // gain is that of the music so far
    std::atomic<double> gain{1.0};
    std::atomic<bool> dropped{false}; // the file was closed: no need to go on

    double gainNow() const { return ready || estimated ? gain.load() : 1.0; }
};

// Measures the MIDI files the preview opens, one at a time, on a thread of its own with a
// synthesizer of its own (the preview's renders beside it). A new request drops the last.
class LoudnessWorker {
public:
    // synth is called on the worker, once, at the first file.
    explicit LoudnessWorker(MidiSynthSupply synth);
    ~LoudnessWorker();
    LoudnessWorker(const LoudnessWorker&) = delete;
    LoudnessWorker& operator=(const LoudnessWorker&) = delete;

    std::shared_ptr<MeasuredLevel> measure(const QByteArray& path, double targetLufs);
    // Loads the synthesizer ahead of the first file, as the preview's own loads.
    void prepare();

    // The music measured before the first estimate, and between later ones.
    static constexpr double kEstimateSeconds = 8;

private:
    void run();
    void start();

    MidiSynthSupply m_supply;
    std::shared_ptr<const MidiSynth> m_synth;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QByteArray m_path;
    double m_target = 0;
    std::shared_ptr<MeasuredLevel> m_next;
    std::shared_ptr<MeasuredLevel> m_current; // being measured
    bool m_quit = false;
    bool m_loadWanted = false;
    std::thread m_thread;
};

} // namespace tunewick
