#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tunewick {

// Real MIDI files are kilobytes; a larger one is refused before it is read.
inline constexpr qint64 kMaxMidiBytes = qint64{16} * 1024 * 1024;

// The extensions, in lower case and without the dot, of every kind of file the player opens.
QStringList soundFileExtensions();

// Whether a file starting with these bytes (its first 12 or more) is a Standard MIDI File,
// bare or in a RIFF RMID wrapper.
bool isMidiHeader(const QByteArray& start);
// The Standard MIDI File inside a whole file: the file itself, or the data chunk of an RMID
// wrapper; empty when an RMID file holds none.
QByteArray standardMidiFileOf(const QByteArray& file);
// What the user reads for a MIDI file of this many bytes, over kMaxMidiBytes: in bytes, as
// one over the limit rounds to the limit in MiB.
QString midiTooLargeText(const QByteArray& path, qint64 size);

} // namespace tunewick
