#pragma once

#include <QByteArray>

#include <sys/stat.h>

namespace tunewick {

// A new version of a file, written unseen in the file's folder and put in its place whole, so
// the path holds the old file or the whole new one and a kill leaves nothing else behind.
//
// The new file has no name until commit() (an O_TMPFILE); only where the file system refuses
// such files does it get a short hidden name, removed again unless committed, and by the next
// writer in the folder when a kill left it. A replaced file keeps its owner, group and mode
// (never a set-id or sticky bit), or is not replaced; a read-only one is refused. A link is not
// followed: a new file of the user's takes its place.
class FileReplacement {
public:
    enum class Temporary {
        Unnamed,
        Named, // as where the file system refuses unnamed files
    };

    // Raises Error "Cannot write PATH: CAUSE".
    explicit FileReplacement(const QByteArray& path, Temporary temporary = Temporary::Unnamed);
    // Without a commit, the new file goes.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new file, open for reading and writing.
    int fd() const { return m_fd; }
    bool isUnnamed() const { return m_temporary.isEmpty(); }

    // Syncs the new file and puts it in place of the old one; raises Error as above.
    void commit();

    // "Cannot write PATH: CAUSE" for a system error met while writing the new file.
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const QByteArray& cause) const;

private:
    void openUnnamed();
    void openNamed();
    void keepOwnerAndMode() const;
    void linkIntoPlace();
    void discard() noexcept;

    QByteArray m_path;
    QByteArray m_folder;
    QByteArray m_temporary; // the fallback's name; empty for an unnamed file
    bool m_replaces = false;
    struct stat m_old {};
    int m_fd = -1;
};

// What a system error means for a file being written, in words, without a full stop.
QByteArray writeErrorCause(int error, const QByteArray& folder);

} // namespace tunewick
