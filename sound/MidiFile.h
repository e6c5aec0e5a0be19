#pragma once

#include <QByteArray>

namespace tunewick {

// Nothing longer is rendered: real MIDI files last minutes, and a damaged one whose times
// read as hours would otherwise render silence for as long.
inline constexpr double kMaxMidiSeconds = 4 * 3600.0;
// Nor more events than this: real files hold tens of thousands, and FluidSynth keeps each in
// memory of its own.
inline constexpr qint64 kMaxMidiEvents = 1000000;

// What our own reading of a MIDI file found. FluidSynth refuses, or plays as silence, files
// that sequencers of every era wrote (a text event of no length, a track without its end, a
// track length that disagrees with its data), so it is handed the clean file built here.
struct MidiMusic {
    // Empty when the file is played; else why not, as the end of a sentence ("its MIDI
    // header is cut short").
    QByteArray refusal;
    // Format 0: the tracks merged into one (FluidSynth renders no sound from a file of 128
    // tracks or more), every event with its own status byte, the tempo changes, the SysEx
    // messages and an end of track after the last event; texts and unknown events dropped.
    QByteArray standardMidiFile;
    qint64 notes = 0;        // notes struck
    qint64 lastTick = 0;     // of the last event, an end of track too, in the clean file's ticks
    double seconds = 0;      // when that event comes, by the file's own tempo map
    qint64 lastNoteTick = 0; // when the last note is struck
    double lastNoteSeconds = 0;
    bool damaged = false; // a track ended at bytes that were not MIDI: played to there
};

// Reads a Standard MIDI File (format 0, 1 or 2, bare or in a RIFF RMID wrapper) the way
// forgiving players do: running status, SysEx in one or several packets, unknown chunks and
// meta events, a missing or early end of track, a track length that disagrees with the data,
// trailing bytes, and a data byte with its high bit set (read as 127, as FluidSynth takes it).
// As FluidSynth and TiMidity do, it plays no more tracks than the header says, and a second
// header (a file copied onto its own end) ends the file. A format 2 file plays its tracks one
// after the other. Never raises.
MidiMusic readMidiFile(const QByteArray& file);

} // namespace tunewick
