#pragma once

#include <QtGlobal>

namespace tunewick {

// How long a MIDI file sounds after its last event, in the preview and an exported file alike.
// At the last event the caller releases every note (sustain off, all notes off) and then feeds
// what the synthesizer renders here: the sound has died away once it has stayed below
// kTailSilentPeak for kTailQuietSeconds, and at the latest kTailMaxSeconds after the last event,
// so that a note that never ends cannot keep the file going. Quiet means -60 dB, not lower:
// faint reverb and long releases would otherwise hold every file to the latest end.
inline constexpr float kTailSilentPeak = 0.001f; // -60 dB below full scale
inline constexpr double kTailQuietSeconds = 0.05;
// Under 2 s, so that the preview's end notice, which comes an output buffer later, is too.
inline constexpr double kTailMaxSeconds = 1.8;

class SoundTail {
public:
    explicit SoundTail(double sampleRate);

    // Takes the next frames rendered after the last event (interleaved floats); true once the
    // sound has died away with them, so that nothing after them need be played.
    bool diedAway(const float* samples, qsizetype frames, int channels);

private:
    qint64 m_quietNeeded;
    qint64 m_maxFrames;
    qint64 m_frames = 0;
    qint64 m_quietFrames = 0;
};

// From the last note struck on, nothing new can sound, however long the events go on (a
// damaged file's last event came three hours after its music): the sound has ended once it
// has stayed below kTailSilentPeak for as long as a tail may last.
class SilenceAfterNotes {
public:
    explicit SilenceAfterNotes(double sampleRate);

    // Takes the next frames rendered after the last note was struck; true once they end the
    // sound.
    bool ended(const float* samples, qsizetype frames, int channels);

private:
    qint64 m_quietNeeded;
    qint64 m_quietFrames = 0;
};

} // namespace tunewick
