#pragma once

#include <QByteArray>

namespace tunewick {

// The most the preference text can hold. A real file is six short lines; anything near this is
// not ours, and is refused before it is read so a wrong file cannot exhaust memory.
inline constexpr qint64 kPreferenceCapacity = qint64{64} * 1024 * 1024;

// The file's bytes as they are. Raises Error "Cannot open file <path>" for anything but a
// regular file or a link we follow to one (FileEntry.h), "Text exceeds memo capacity" and
// "Stream read error".
QByteArray readPreferenceFile(const QByteArray& path);

// Replaces the file with bytes, byte for byte, through the one file replacement
// (core/FileReplacement.h) under the preference file's rules: the old text stays whole until
// the new one is complete; where that cannot be done (the folder is not writable, or the new file
// could not keep the old one's owner, group and mode) an existing writable file is rewritten in
// place instead. Raises Error "Cannot create file <path>" when the file can be neither created
// nor replaced, and "Stream write error" when fewer bytes could be written.
void writePreferenceFile(const QByteArray& path, const QByteArray& bytes);

} // namespace tunewick
