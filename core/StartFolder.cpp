#include "core/StartFolder.h"

#include "core/Error.h"
#include "core/FileEntry.h"

#include <filesystem>

namespace tunewick {

QByteArray captureStartFolder()
{
    std::error_code error;
    // With error passed, a failure does not throw here and is raised below as Error.
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        throw Error("Cannot determine the current folder: " + QByteArray::fromStdString(error.message()));
    return QByteArray::fromStdString(folder.native());
}

QByteArray preferenceFilePath(const QByteArray& startFolder)
{
    // The root, and only the root, is reported with its separator at the end.
    return (startFolder.endsWith('/') ? startFolder : startFolder + '/') + kPreferenceFileName;
}

bool preferenceFileExists(const QByteArray& path)
{
    return inspectFileEntry(path).kind == FileEntry::Kind::File;
}

} // namespace tunewick
