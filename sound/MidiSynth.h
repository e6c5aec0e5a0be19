#pragma once

#include <QByteArray>

#include <fluidsynth/types.h>

#include <vector>

namespace tunewick {

// FluidSynth with the General MIDI soundfont, at the program's sample rate and gain. Loading
// the soundfont takes tens to hundreds of milliseconds: build it on a worker thread, once.
class MidiSynth {
public:
    // Raises Error with the user's text: FluidSynth missing, no soundfont, or an unreadable one.
    MidiSynth();
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    fluid_synth_t* synth() const { return m_synth; }

private:
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
};

// One Standard MIDI File played on the synth, rendered block by block by whoever owns the
// output. Not thread-safe: its owner serialises start() and render().
class MidiSong {
public:
    MidiSong(MidiSynth& synth, QByteArray standardMidiFile);
    ~MidiSong();
    MidiSong(const MidiSong&) = delete;
    MidiSong& operator=(const MidiSong&) = delete;

    // From the beginning, on a synth reset to its start state.
    void start();
    // The next frames as 16-bit stereo. False once the sound has ended: the notes still held
    // when the file's events ran out are released there, and the end is where the sound has
    // died away, or at most kLongestTail after the last event.
    bool render(qint16* stereo, int frames);

    static constexpr double kLongestTail = 1.8; // seconds

private:
    void releaseHeldNotes();

    MidiSynth& m_synth;
    QByteArray m_file;
    fluid_player_t* m_player = nullptr;
    bool m_eventsDone = false;
    bool m_ended = false;
    qint64 m_tailFrames = 0;
    qint64 m_quietFrames = 0;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace tunewick
