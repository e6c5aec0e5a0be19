#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

namespace tunewick {

inline constexpr int kSampleRate = 44100;
inline constexpr int kSampleChannels = 2;

// A sound as interleaved 44.1 kHz stereo floats, a block at a time.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Replaces samples with the next frames (possibly none); false once there are no more.
    virtual bool pull(std::vector<float>& samples) = 0;
    // How much of the music has been pulled, 0 to 1.
    virtual double fraction() const = 0;
};

// A MIDI file (by its content) played by a synthesizer of its own, as fast as it renders, by
// the preview's rules; any other file as libsndfile decodes it. Raises Error with the user's
// text when the file cannot be read, or is a MIDI file without a note.
std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input);

// What the user reads for a file with no notes, or whose sound never rises above the silence
// threshold.
QByteArray noSoundText(const QByteArray& input);

// A C library's or the system's reason, without the full stop ours get where they are shown.
QByteArray withoutFullStop(const char* text);
QByteArray systemError(int code);

} // namespace tunewick
