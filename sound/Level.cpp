/*
 * Brings sound to a gain under a peak limiter, and works out which gain reaches a loudness target.
 * LevelledSource pulls blocks from the source it wraps and passes them through a Leveller, which
 * cleans them before limiting. The gain comes either from measureGain, on the caller's thread, or
 * from LoudnessWorker, whose thread publishes estimates and then the final value through the
 * atomics of a MeasuredLevel. The worker's request fields are shared under m_mutex, and a newer
 * request replaces the one waiting.
 */
#include "sound/Level.h"

#include "core/Error.h"
#include "sound/Loudness.h"
#include "sound/MidiSynth.h"
#include "sound/SoundTail.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tunewick {

void Leveller::process(std::vector<float>& block, std::vector<float>& out)
{
    cleanSamples(block.data(), block.size());
    // Tested after cleaning, so that an infinity or other damaged sample does not count as sound.
    // Once true, the scan is skipped until reset().
    m_heard = m_heard
        || std::any_of(block.begin(), block.end(), [](float sample) { return std::fabs(sample) >= kTailSilentPeak; });
    m_limiter.process(block.data(), block.size() / kSampleChannels, out);
}

void Leveller::reset(double gain)
{
    m_limiter.reset(gain);
    m_heard = false;
}

LevelledSource::LevelledSource(std::unique_ptr<SampleSource> source, Gain gain)
    : m_source(std::move(source))
    , m_gain(std::move(gain))
    , m_gainInUse(m_gain())
    , m_leveller(m_gainInUse.load())
{
}

bool LevelledSource::pull(std::vector<float>& samples)
{
    if (m_finished)
        return false;
    if (!m_source->pull(m_block)) {
        // The source has ended but the limiter still holds its look-ahead, so this pull hands over
        // that tail and returns true; the next one returns false.
        m_leveller.finish(samples);
        m_finished = true;
        return true;
    }
    m_leveller.process(m_block, samples);
    return true;
}

bool LevelledSource::rewind()
{
    // On failure nothing here has changed: the gain, the limiter and m_finished stay as they were.
    if (!m_source->rewind())
        return false;
    m_gainInUse = m_gain();
    m_leveller.reset(m_gainInUse);
    m_finished = false;
    return true;
}

bool LevelledSource::stale() const
{
    return m_gain() != m_gainInUse.load();
}

void LoudnessOfBlocks::add(std::vector<float>& block)
{
    cleanSamples(block.data(), block.size());
    m_meter.add(block.data(), block.size() / kSampleChannels);
}

double LoudnessOfBlocks::gain() const
{
    // Reads the meter without ending the measurement, so run() can ask for a gain between blocks.
    return loudnessGain(m_meter.integrated(), m_target);
}

std::optional<double> measureGain(SampleSource& source, double targetLufs, const std::function<bool(double)>& goOn)
{
    LoudnessOfBlocks loudness(targetLufs);
    std::vector<float> block;
    while (source.pull(block)) {
        loudness.add(block);
        // Also asked after the last block, so a refusal there discards a complete measurement.
        if (!goOn(source.fraction()))
            return std::nullopt;
    }
    return loudness.gain();
}

LoudnessWorker::LoudnessWorker(MidiSynthSupply synth) : m_supply(std::move(synth)) {}

LoudnessWorker::~LoudnessWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        // Ends the block loop in run() early, so that the join below does not wait for a whole
        // file.
        if (m_current)
            m_current->dropped = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<MeasuredLevel> LoudnessWorker::measure(const QByteArray& path, double targetLufs)
{
    auto level = std::make_shared<MeasuredLevel>();
    {
        const std::lock_guard lock(m_mutex);
        if (m_current)
            m_current->dropped = true;
        if (m_next)
            m_next->dropped = true;
        m_next = level;
        m_path = path;
        m_target = targetLufs;
        // Called with m_mutex held, so two callers cannot both create the thread; run() waits for
        // the lock before it reads the request.
        start();
    }
    m_wake.notify_one();
    return level;
}

void LoudnessWorker::prepare()
{
    {
        const std::lock_guard lock(m_mutex);
        m_loadWanted = true;
        start();
    }
    m_wake.notify_one();
}

void LoudnessWorker::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void LoudnessWorker::run()
{
    const auto estimateFrames = std::size_t(kEstimateSeconds * kSampleRate);
    while (true) {
        std::shared_ptr<MeasuredLevel> level;
        QByteArray path;
        double target = 0;
        bool load = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_next || m_loadWanted; });
            if (m_quit)
                return;
            // Null when only prepare() woke the thread; then the synthesizer is loaded and nothing
            // is measured.
            level = m_current = std::exchange(m_next, nullptr);
            path = m_path;
            target = m_target;
            load = std::exchange(m_loadWanted, false);
        }
        try {
            // Each time: the supply keeps one while the preview's soundfont stays the same.
            if (load || level)
                m_synth = m_supply();
            if (level) {
                const std::unique_ptr<SampleSource> source = openSampleSource(path, [this] { return m_synth; });
                LoudnessOfBlocks loudness(target);
                std::vector<float> block;
                std::size_t frames = 0;
                std::size_t nextEstimate = estimateFrames;
                while (!level->dropped && source->pull(block)) {
                    loudness.add(block);
                    frames += block.size() / kSampleChannels;
                    if (frames >= nextEstimate) {
                        // Stored before the flag, so that a reader who sees estimated also finds a
                        // measured gain. Estimates follow at about 8, 16 and 24 seconds of music.
                        level->gain = loudness.gain();
                        level->estimated = true;
                        nextEstimate += estimateFrames;
                    }
                }
                if (!level->dropped) {
                    level->gain = loudness.gain();
                    level->ready = true;
                }
            }
        } catch (const Error&) {
            // The preview's own open tells of a bad file or a missing soundfont; unmeasured, the
            // file plays as rendered.
        }
        // measure() and the destructor read m_current from other threads, so it is cleared under
        // the lock, after a failure too.
        const std::lock_guard lock(m_mutex);
        m_current.reset();
    }
}

} // namespace tunewick
