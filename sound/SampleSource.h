#pragma once

#include <QByteArray>

#include <functional>
#include <future>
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
    // Back to the beginning, for pulling it all again; false when it cannot go back.
    virtual bool rewind() { return false; }
    // Whether it is a MIDI file rendered by the synthesizer, rather than a recorded sound.
    virtual bool isMidi() const { return false; }
    // True when what it gives from the start has changed since it started (its level was
    // measured meanwhile), so that a player that has played none of it pulls it again.
    virtual bool stale() const { return false; }
};

class MidiSynth;
// The synthesizer a MIDI file plays on, asked for only when the file is one; raises Error with
// the user's text when there is none.
using MidiSynthSupply = std::function<std::shared_ptr<const MidiSynth>()>;

// What a sound is opened for: its texts speak of exporting it or of playing it.
enum class SourceUse { Export, Preview };

// A MIDI file (by its content) played by a synthesizer of its own, as fast as it renders, by
// the preview's rules; any other file as libsndfile decodes it. Raises Error with the user's
// text when the file cannot be read, or is a MIDI file without a note.
std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, SourceUse use = SourceUse::Export);
// The same, with a MIDI file played on the supplied synthesizer (the preview's, its soundfont
// loaded already), which the source shares.
std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, const MidiSynthSupply& synth,
                                               SourceUse use = SourceUse::Export);

// Frames of any number of channels as stereo, the way a sound file plays: mono on both sides,
// of more channels the front left and right.
void toStereo(const float* frames, std::size_t count, int channels, std::vector<float>& stereo);

// The synthesizer while it still loads on another thread.
using PendingMidiSynth = std::shared_future<std::shared_ptr<const MidiSynth>>;
// The same, with the MIDI file read now and played once the synthesizer has loaded: until then
// it yields no frames. A synthesizer that failed raises its Error at the pull that finds it.
std::unique_ptr<SampleSource> openSampleSource(const QByteArray& input, PendingMidiSynth synth,
                                               SourceUse use = SourceUse::Export);

// What the user reads for a file with no notes, or whose sound never rises above the silence
// threshold.
QByteArray noSoundText(const QByteArray& input);

// A C library's or the system's reason, without the full stop ours get where they are shown.
QByteArray withoutFullStop(const char* text);
QByteArray systemError(int code);

} // namespace tunewick
