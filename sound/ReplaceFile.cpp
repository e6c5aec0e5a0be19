#include "sound/ReplaceFile.h"

#include "core/Error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tunewick {

namespace {

// "a.mid" gives ".", "/a.mid" gives "/", and "/music/a.mid" gives "/music".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Short, so that a name as long as the folder allows still has room for it.
QByteArray hiddenNameIn(const QByteArray& folder)
{
    // 2176782336 is 36 to the power of 6, so the number takes at most six base-36 digits and the
    // whole name at most 16 characters.
    return folder + "/.tunewick-" + QByteArray::number(QRandomGenerator::global()->generate64() % 2176782336, 36);
}

} // namespace

QByteArray writeErrorCause(int error, const QByteArray& folder)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "the folder " + folder + " does not let you create files, which replacing a file safely needs";
    case ENOENT:
    case ENOTDIR: {
        // /proc and /sys answer so for a new name in a folder that is there.
        struct stat status {};
        if (::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            return "the folder " + folder + " cannot take files";
        return "the folder " + folder + " does not exist";
    }
    case ENOSPC:
        return "there is no space left on the disk";
    case EDQUOT:
        return "your disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    case EISDIR:
        return "it is a folder";
    case ENAMETOOLONG:
        return "the name is too long for the file system";
    case EIO:
        return "the disk reported an input/output error";
    default:
        return "the system says \"" + QByteArray(std::strerror(error)) + "\"";
    }
}

FileReplacement::FileReplacement(const QByteArray& path, Temporary temporary) : m_path(path), m_folder(folderOf(path))
{
    if (::stat(path.constData(), &m_old) == 0) {
        if (S_ISDIR(m_old.st_mode))
            fail(EISDIR);
        // The rename in commit() would put an ordinary file where a device or a pipe had been.
        if (!S_ISREG(m_old.st_mode))
            fail(QByteArray("it is not a regular file"));
        // No write bit counts as read-only even for root, who could write it anyway.
        if (!(m_old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))
            || (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
            fail(QByteArray("the file is read-only"));
        m_replaces = true;
    } else if (errno != ENOENT) {
        fail(errno);
    }
    try {
        if (temporary == Temporary::Unnamed)
            openUnnamed();
        if (m_fd < 0)
            openNamed();
        keepOwnerAndMode();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the temporary is dropped
        // here.
        discard();
        throw;
    }
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::openUnnamed()
{
    m_fd = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // File systems without unnamed files answer one of these; the named file serves there.
    if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        fail(errno);
}

void FileReplacement::openNamed()
{
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = hiddenNameIn(m_folder);
        m_fd = ::open(m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            // The name was not created by us, so discard() must not find it and delete another's
            // file.
            m_temporary.clear();
            fail(error);
        }
    }
}

// A new file keeps the mode it was opened with, 0666 less the umask. For a replaced one the mask
// 07777 drops the file type and keeps the rest: 0100640 becomes 0640.
void FileReplacement::keepOwnerAndMode() const
{
    if (!m_replaces)
        return;
    struct stat made {};
    if (::fstat(m_fd, &made) != 0)
        fail(errno);
    if ((made.st_uid != m_old.st_uid || made.st_gid != m_old.st_gid) && ::fchown(m_fd, m_old.st_uid, m_old.st_gid) != 0)
        fail(QByteArray("it belongs to another user or group, and a new file could not keep them"));
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(m_fd, m_old.st_mode & 07777) != 0)
        fail(errno);
}

void FileReplacement::commit()
{
    // The data goes to disk before the name does; otherwise a crash could leave the path pointing
    // at a file without its content. EINVAL means that this file cannot be synced, which is let
    // pass.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (isUnnamed())
        linkIntoPlace();
    else if (::rename(m_temporary.constData(), m_path.constData()) != 0)
        fail(errno);
    else
        m_temporary.clear();
    if (::close(std::exchange(m_fd, -1)) != 0)
        fail(errno);
}

// linkat() does not overwrite an existing name, so replacing takes two steps: a link under a
// hidden name, then a rename over the target. The descriptor must still be open, as an unnamed
// file vanishes when it is closed.
void FileReplacement::linkIntoPlace()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    const auto link = [this, &self](const QByteArray& name) {
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // Without /proc, only a privileged process may link a descriptor.
        if (errno == ENOENT && ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    };
    // A new file goes straight to its name; only one that another program made meanwhile is
    // replaced, as an old one is.
    int error = m_replaces ? EEXIST : link(m_path);
    if (error == 0)
        return;
    if (error != EEXIST)
        fail(error);
    QByteArray temporary;
    for (int attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
        temporary = hiddenNameIn(m_folder);
        error = link(temporary);
    }
    if (error != 0)
        fail(error);
    if (::rename(temporary.constData(), m_path.constData()) != 0) {
        // Kept before the unlink, which may set errno itself.
        error = errno;
        ::unlink(temporary.constData());
        fail(error);
    }
}

// Each member is emptied as it is used, so a second call, or one after commit(), finds nothing to
// do.
void FileReplacement::discard() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty())
        ::unlink(std::exchange(m_temporary, QByteArray()).constData());
}

void FileReplacement::fail(int error) const
{
    fail(writeErrorCause(error, m_folder));
}

void FileReplacement::fail(const QByteArray& cause) const
{
    throw Error("Cannot write " + m_path + ": " + cause);
}

} // namespace tunewick
