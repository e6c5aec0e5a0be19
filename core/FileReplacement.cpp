#include "core/FileReplacement.h"

#include "core/Error.h"
#include "core/FileEntry.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tunewick {

namespace {

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

constexpr char kHiddenPrefix[] = ".tunewick-";

// This machine, in four letters: on a shared folder, only writers of this machine can be seen
// to have ended.
QByteArray machineTag()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QByteArray::number(qHash(QByteArray(name)) % 1679616, 36).rightJustified(4, '0');
}

// Short, so that a name as long as the folder allows still has room for it, and naming its
// writer, so that a later writer can tell it was left by one that was killed.
QByteArray hiddenNameIn(const QByteArray& folder)
{
    return folder + '/' + kHiddenPrefix + machineTag() + '-' + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64() % 2176782336, 36);
}

// The process that made a hidden name of this machine's; 0 for a name of another machine.
pid_t writerOf(const QByteArray& name, const QByteArray& tag)
{
    const QList<QByteArray> parts = name.mid(qsizetype(sizeof kHiddenPrefix) - 1).split('-');
    bool number = false;
    const pid_t pid = parts.size() == 3 && parts[0] == tag ? pid_t(parts[1].toInt(&number)) : 0;
    return number && pid > 0 ? pid : 0;
}

// A writer that is killed leaves its hidden file where the file system has no unnamed files;
// the next writer in the folder removes those of ours whose writer no longer runs.
void removeStaleTemporaries(const QByteArray& folder) noexcept
{
    DIR* entries = ::opendir(folder.constData());
    if (entries == nullptr)
        return;
    const QByteArray tag = machineTag();
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(kHiddenPrefix))
            continue;
        const pid_t writer = writerOf(name, tag);
        if (writer == 0 || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat status {};
        if (::fstatat(::dirfd(entries), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
            && status.st_uid == ::geteuid())
            ::unlinkat(::dirfd(entries), name.constData(), 0);
    }
    ::closedir(entries);
}

// Like a read-only attribute: a file with no write bit is not replaced, even by root, who could
// write it anyway.
bool isReadOnly(const QByteArray& path, const struct stat& status)
{
    return !(status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))
        || (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
}

bool isCornered(int error)
{
    return error == EACCES || error == EPERM;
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

FileReplacement::FileReplacement(const FilePath& path, const ReplacementRules& rules, Temporary temporary)
    : m_rules(rules)
    , m_path(path.bytes())
    , m_target(path.bytes())
    , m_folder(folderOf(path.bytes()))
{
    if (rules.links == ReplacementRules::Links::FollowOwn)
        inspectFollowingOwnLinks();
    else
        inspect();
    m_folder = folderOf(m_target);
    removeStaleTemporaries(m_folder);
    try {
        open(temporary);
    } catch (...) {
        discard();
        throw;
    }
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::inspect()
{
    // A link is not followed: its target stays as it is, and the new file in the link's place
    // is the user's, judged by its own folder.
    const bool found = ::lstat(m_path.constData(), &m_old) == 0;
    if (!found && errno != ENOENT)
        refuse(errno);
    if (!found || S_ISLNK(m_old.st_mode))
        return;
    if (S_ISDIR(m_old.st_mode))
        refuse(EISDIR);
    if (!S_ISREG(m_old.st_mode))
        refuse(QByteArray("it is not a regular file"));
    if (isReadOnly(m_path, m_old))
        refuse(QByteArray("the file is read-only"));
    m_replaces = true;
}

void FileReplacement::inspectFollowingOwnLinks()
{
    const FileEntry entry = inspectFileEntry(m_path);
    if (entry.kind == FileEntry::Kind::Missing)
        return;
    if (entry.kind == FileEntry::Kind::Other)
        refuse(QByteArray("it is not a file that can be written"));
    if (isReadOnly(entry.file, entry.status))
        refuse(QByteArray("the file is read-only"));
    m_target = entry.file;
    m_old = entry.status;
    m_replaces = true;
}

void FileReplacement::open(Temporary temporary)
{
    if (temporary == Temporary::Unnamed)
        openUnnamed();
    if (m_fd < 0 && !openNamed()) {
        if (!openInPlace())
            refuse(EACCES);
        return;
    }
    if (keepOwnerAndMode())
        return;
    discard();
    if (!openInPlace())
        refuse(QByteArray("it belongs to another user or group, and a new file could not keep them"));
}

void FileReplacement::openUnnamed()
{
    m_fd = ::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // File systems without unnamed files answer one of these; the named file serves there.
    if (m_fd >= 0 || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return;
    if (!isCornered(errno))
        refuse(errno);
}

// False where the folder does not let us create files.
bool FileReplacement::openNamed()
{
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = hiddenNameIn(m_folder);
        m_fd = ::open(m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            m_temporary.clear();
            if (isCornered(error))
                return false;
            refuse(error);
        }
    }
    return true;
}

// False where the new file could not have the old one's owner, group or mode.
bool FileReplacement::keepOwnerAndMode() const
{
    if (!m_replaces)
        return true;
    struct stat made {};
    if (::fstat(m_fd, &made) != 0)
        refuse(errno);
    if ((made.st_uid != m_old.st_uid || made.st_gid != m_old.st_gid) && ::fchown(m_fd, m_old.st_uid, m_old.st_gid) != 0)
        return false;
    // Never the set-id or sticky bits: what the program writes is no program.
    if (::fchmod(m_fd, m_old.st_mode & 0777) == 0)
        return true;
    if (m_rules.cornered == ReplacementRules::Cornered::RewriteInPlace)
        return false;
    refuse(errno);
}

// The old file itself, emptied, where the rules allow it; false where they do not.
bool FileReplacement::openInPlace()
{
    if (m_rules.cornered != ReplacementRules::Cornered::RewriteInPlace || !m_replaces)
        return false;
    m_fd = ::open(m_target.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (m_fd < 0 || ::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !isSameFile(opened, m_old)
        || ::ftruncate(m_fd, 0) != 0)
        refuse(EACCES);
    m_inPlace = true;
    return true;
}

void FileReplacement::commit()
{
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
    if (!m_inPlace && isUnnamed()) {
        linkIntoPlace();
    } else if (!m_inPlace) {
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            fail(errno);
        m_temporary.clear();
    }
    if (::close(std::exchange(m_fd, -1)) != 0)
        fail(errno);
}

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
    int error = m_replaces ? EEXIST : link(m_target);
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
    if (::rename(temporary.constData(), m_target.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        fail(error);
    }
}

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
    if (m_rules.texts == ReplacementRules::Texts::Plain)
        throw Error("Stream write error");
    throw Error("Cannot write " + m_path + ": " + cause);
}

void FileReplacement::refuse(int error) const
{
    refuse(writeErrorCause(error, m_folder));
}

void FileReplacement::refuse(const QByteArray& cause) const
{
    if (m_rules.texts == ReplacementRules::Texts::Plain)
        throw Error("Cannot create file " + m_path);
    throw Error("Cannot write " + m_path + ": " + cause);
}

void replaceFile(const FilePath& path, const QByteArray& bytes, const ReplacementRules& rules,
                 std::optional<mode_t> mode)
{
    FileReplacement file(path, rules);
    if (mode && ::fchmod(file.fd(), *mode) != 0)
        file.fail(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd(), data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            file.fail(written < 0 ? errno : ENOSPC);
        data += written;
        left -= written;
    }
    file.commit();
}

} // namespace tunewick
