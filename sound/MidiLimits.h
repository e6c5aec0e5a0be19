#pragma once

#include <QtGlobal>

namespace tunewick {

// Real MIDI files are kilobytes; a larger "MIDI" file is refused before it is read, by the
// player and the export alike.
inline constexpr qint64 kMaxMidiFileSize = qint64(16) * 1024 * 1024;

} // namespace tunewick
