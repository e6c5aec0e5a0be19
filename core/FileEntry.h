#pragma once

#include <QByteArray>

#include <sys/stat.h>

namespace tunewick {

// What a path names once the links we trust are followed. A link is followed only when it and
// everything it leads to belong to the user running the program and it ends at a regular file:
// a link planted by someone else, or one that leads nowhere, is never read or written through.
struct FileEntry {
    enum class Kind {
        Missing, // nothing of that name
        File,    // a regular file, or a trusted link to one
        Other,   // a folder, pipe or device, or a link we do not follow
    };
    Kind kind = Kind::Missing;
    // The file itself: the path, or the end of the trusted links. Empty unless kind is File.
    QByteArray file;
    // Of the file, when kind is File.
    struct stat status {};
};

// Paths are the system's bytes, whatever their encoding.
FileEntry inspectFileEntry(const QByteArray& path);

// The open file is the entry that was inspected, not one swapped in since.
bool isSameFile(const struct stat& a, const struct stat& b);

} // namespace tunewick
