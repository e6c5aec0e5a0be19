#pragma once

#include <QByteArray>

namespace tunewick {

// Nothing longer is rendered: real MIDI files last minutes, and a damaged one whose times
// read as hours would otherwise render silence for as long.
inline constexpr double kMaxMidiSeconds = 4 * 3600.0;

// What our own reading of a MIDI file found. FluidSynth refuses, or plays as silence, files
// that sequencers of every era wrote (a text event of no length, a track without its end, a
// track length that disagrees with its data), so it is handed the clean file built here.
struct MidiMusic {
    // Empty when the file is played; else why not, as the end of a sentence ("its MIDI
    // header is cut short").
    QByteArray refusal;
    // Format 1: every event with its own status byte, the tempo changes, the SysEx messages
    // and an end of track after each track's last event; texts and unknown events dropped.
    QByteArray standardMidiFile;
    qint64 notes = 0;     // notes struck
    qint64 lastTick = 0;  // of the last event, an end of track too, in the clean file's ticks
    double seconds = 0;   // when that event comes, by the file's own tempo map
    bool damaged = false; // a track ended at bytes that were not MIDI: played to there
};

// Reads a Standard MIDI File (format 0, 1 or 2, bare or in a RIFF RMID wrapper) the way
// forgiving players do: running status, SysEx in one or several packets, unknown chunks and
// meta events, a missing or early end of track, a track length that disagrees with the data,
// and trailing bytes. A format 2 file plays its tracks one after the other. Never raises.
MidiMusic readMidiFile(const QByteArray& file);

} // namespace tunewick
