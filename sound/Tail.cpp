/*
 * Counts the unbroken run of quiet frames across calls, so block sizes do not matter. At 44100 Hz
 * the sound ends after 2205 quiet frames, or after 79380 frames in all.
 */
#include "sound/Tail.h"

#include <cmath>

namespace tunewick {

SoundTail::SoundTail(double sampleRate)
    : m_quietNeeded(std::llround(sampleRate * kTailQuietSeconds))
    , m_maxFrames(std::llround(sampleRate * kTailMaxSeconds))
{
}

bool SoundTail::diedAway(const float* samples, qsizetype frames, int channels)
{
    // One loud channel makes the whole frame loud and starts the run again.
    for (qsizetype frame = 0; frame < frames; ++frame) {
        bool quiet = true;
        for (int channel = 0; channel < channels; ++channel)
            quiet = quiet && std::fabs(samples[frame * channels + channel]) < kTailSilentPeak;
        m_quietFrames = quiet ? m_quietFrames + 1 : 0;
    }
    m_frames += frames;
    return m_quietFrames >= m_quietNeeded || m_frames >= m_maxFrames;
}

} // namespace tunewick
