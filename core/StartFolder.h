#pragma once

#include <QByteArray>

namespace tunewick {

inline constexpr char kPreferenceFileName[] = "twpref.dat";

// The process's current directory as the system's bytes; raises Error when it cannot be
// determined.
QByteArray captureStartFolder();
// The file in the folder, one separator between them: /twpref.dat at the root.
QByteArray preferenceFilePath(const QByteArray& startFolder);
// A regular file, or a link we follow to one (see FileEntry.h). Folders, pipes, devices and
// links we do not follow count as missing, so the first start's save then refuses them.
bool preferenceFileExists(const QByteArray& path);

} // namespace tunewick
