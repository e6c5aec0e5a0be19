/*
 * Decides when rendered sound may stop by counting the unbroken run of quiet frames at its end.
 * Both classes carry that run from call to call, so blocks must come in order and each sound needs
 * a fresh object.
 */
#include "sound/SoundTail.h"

#include <cmath>

namespace tunewick {

SoundTail::SoundTail(double sampleRate)
    : m_quietNeeded(std::llround(sampleRate * kTailQuietSeconds))
    , m_maxFrames(std::llround(sampleRate * kTailMaxSeconds))
{
}

namespace {

// The frames that have been quiet at the end of these, counting on from quietBefore.
qint64 quietFramesAfter(qint64 quietBefore, const float* samples, qsizetype frames, int channels)
{
    qint64 quiet = quietBefore;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        bool silent = true;
        for (int channel = 0; channel < channels; ++channel)
            silent = silent && std::fabs(samples[frame * channels + channel]) < kTailSilentPeak;
        // One loud channel restarts the count: 100 quiet frames, a loud one, then 30 quiet give
        // 30.
        quiet = silent ? quiet + 1 : 0;
    }
    return quiet;
}

} // namespace

bool SoundTail::diedAway(const float* samples, qsizetype frames, int channels)
{
    m_quietFrames = quietFramesAfter(m_quietFrames, samples, frames, channels);
    m_frames += frames;
    // At 44100 Hz, 2205 quiet frames in a row or 79380 in total.
    return m_quietFrames >= m_quietNeeded || m_frames >= m_maxFrames;
}

SilenceAfterNotes::SilenceAfterNotes(double sampleRate) : m_quietNeeded(std::llround(sampleRate * kTailMaxSeconds)) {}

bool SilenceAfterNotes::ended(const float* samples, qsizetype frames, int channels)
{
    m_quietFrames = quietFramesAfter(m_quietFrames, samples, frames, channels);
    return m_quietFrames >= m_quietNeeded;
}

} // namespace tunewick
