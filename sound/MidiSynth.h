#pragma once

#include "sound/FluidSynth.h"
#include "sound/MidiFile.h"
#include "sound/SoundTail.h"

#include <QByteArray>

#include <fluidsynth/types.h>

#include <memory>
#include <optional>
#include <vector>

namespace tunewick {

// Owners of FluidSynth's objects, each deleted by FluidSynth's own function.
struct FluidSettingsDelete {
    void operator()(fluid_settings_t* settings) const;
};
struct FluidSynthDelete {
    void operator()(fluid_synth_t* synth) const;
};
struct FluidPlayerDelete {
    void operator()(fluid_player_t* player) const;
};
// A synthesizer that borrows a soundfont, which it gives back before it is deleted (deleting a
// synthesizer deletes the soundfonts it holds).
struct FluidRendererDelete {
    fluid_sfont_t* borrowed = nullptr;
    void operator()(fluid_synth_t* synth) const;
};
using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDelete>;
using FluidSynthOwner = std::unique_ptr<fluid_synth_t, FluidSynthDelete>;
using FluidPlayer = std::unique_ptr<fluid_player_t, FluidPlayerDelete>;
using FluidRenderer = std::unique_ptr<fluid_synth_t, FluidRendererDelete>;

// FluidSynth with the General MIDI soundfont, set up once for the preview and an exported
// file alike: the program's sample rate and gain, the player timed by the samples rendered.
// Loading the soundfont is slow: build it on a worker thread.
// Its songs share the soundfont, so they are used from one thread at a time; a thread that
// renders beside them needs a MidiSynth of its own.
class MidiSynth {
public:
    // Raises Error with the user's text: FluidSynth missing, no soundfont (an empty path), or an
    // unreadable one.
    explicit MidiSynth(const QByteArray& soundFont = findSoundFont());

    // A synthesizer for one play, in its start state with the soundfont loaded here: a reset
    // leaves the chorus's oscillators where the last song left them, so the same file would not
    // render the same twice. Null if FluidSynth failed.
    FluidRenderer newRenderer() const;

private:
    FluidSettings m_settings;
    FluidSynthOwner m_loader;             // holds the soundfont, never renders
    fluid_sfont_t* m_soundFont = nullptr; // the loader's
};

// One MIDI file played on the synth, rendered block by block by whoever owns the output. Not
// thread-safe: its owner serialises start() and render().
class MidiSong {
public:
    // The file as it was read from disk: read here by our own rules.
    MidiSong(const MidiSynth& synth, const QByteArray& file);
    MidiSong(const MidiSynth& synth, MidiMusic music);
    ~MidiSong();
    MidiSong(const MidiSong&) = delete;
    MidiSong& operator=(const MidiSong&) = delete;

    // From the beginning, on a synthesizer in its start state; false when the file was refused
    // (music().refusal says why) or FluidSynth failed, and it then renders nothing.
    bool start();
    // The next frames, interleaved stereo. False, with nothing rendered, once the sound has
    // ended: the notes still held at the last event are released there, and the end is where
    // the sound has died away, or at most kTailMaxSeconds after the last event. The last event
    // comes when our own tempo map says, whatever FluidSynth makes of the file. After the last
    // note is struck, kTailMaxSeconds of silence end the sound too, however late that event.
    bool render(float* stereo, int frames);
    bool render(qint16* stereo, int frames);

    const MidiMusic& music() const { return m_music; }
    // How much of the music has been rendered, 0 to 1; 1 from its last event on.
    double fraction() const;

private:
    void releaseHeldNotes();
    void discardRenderer();

    const MidiSynth& m_synth;
    MidiMusic m_music; // FluidSynth reads its clean file from here, not a copy
    qint64 m_lastEventFrame = 0;
    qint64 m_lastNoteFrame = 0;
    qint64 m_frames = 0; // rendered since the start
    FluidRenderer m_renderer;
    FluidPlayer m_player;            // plays on m_renderer, so it is declared after it and deleted first
    bool m_ended = true;             // until start()
    std::optional<SoundTail> m_tail; // from the last event on
    std::vector<float> m_samples;

    std::optional<SilenceAfterNotes> m_silence; // from the last note on
};

} // namespace tunewick
