#pragma once

#include <QByteArray>

namespace tunewick {

inline constexpr char kPreferenceFileName[] = "twpref.dat";

// The process's current directory as the system's bytes; raises Error when it cannot be
// determined.
QByteArray captureStartFolder();
QByteArray preferenceFilePath(const QByteArray& startFolder);
// A regular file, or a link to one: folders, pipes and devices count as missing.
bool preferenceFileExists(const QByteArray& path);

} // namespace tunewick
