/*
 * Resolves a path to a regular file by following its links one at a time with lstat and readlink,
 * so that the owner of each link is checked before its target is used. The status returned comes
 * from the last lstat, for callers to compare with the file they open.
 */
#include "core/FileEntry.h"

#include <unistd.h>

namespace tunewick {

namespace {

// As many links in a row as the system itself follows.
constexpr int kMaxLinks = 40;

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray readLink(const QByteArray& link, qint64 size)
{
    // The spare byte reveals a cut target, which readlink does not report: for size 5 the buffer
    // holds 6, and a length of 6 is refused as possibly incomplete.
    QByteArray target(qsizetype(size > 0 ? size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size())
        return {};
    target.truncate(length);
    return target;
}

} // namespace

FileEntry inspectFileEntry(const QByteArray& path)
{
    FileEntry entry;
    QByteArray current = path;
    // Pass 0 looks at the path itself, so a file behind 40 links is still found, while a circle of
    // links runs out and ends as Other.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat status {};
        if (::lstat(current.constData(), &status) != 0) {
            // Only the path itself may be missing; a link to nothing is not ours to create.
            entry.kind = links == 0 && errno == ENOENT ? FileEntry::Kind::Missing : FileEntry::Kind::Other;
            return entry;
        }
        const bool ours = status.st_uid == ::geteuid();
        if (S_ISLNK(status.st_mode)) {
            const QByteArray target = readLink(current, status.st_size);
            if (!ours || target.isEmpty())
                break;
            current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
            continue;
        }
        // A file named directly may belong to anyone; its owner counts only once a link was
        // followed.
        if (!S_ISREG(status.st_mode) || (links > 0 && !ours))
            break;
        entry.kind = FileEntry::Kind::File;
        entry.file = current;
        entry.status = status;
        return entry;
    }
    entry.kind = FileEntry::Kind::Other;
    return entry;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace tunewick
