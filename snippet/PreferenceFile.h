#pragma once

#include <QByteArray>

namespace tunewick {

// The most the preference text can hold. A real file is six short lines; anything near this is
// not ours, and is refused before it is read so a wrong file cannot exhaust memory.
inline constexpr qint64 kPreferenceCapacity = qint64{64} * 1024 * 1024;

// The file's bytes as they are. Raises Error "Cannot open file <path>",
// "Text exceeds memo capacity" and "Stream read error".
QByteArray readPreferenceFile(const QByteArray& path);

// Replaces the file with bytes, byte for byte, never leaving it half written. Raises Error
// "Cannot create file <path>" and "Stream write error".
void writePreferenceFile(const QByteArray& path, const QByteArray& bytes);

} // namespace tunewick
