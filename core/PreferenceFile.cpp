#include "core/PreferenceFile.h"

#include "core/Error.h"
#include "core/FileEntry.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace tunewick {

namespace {

// Closes the descriptor when it goes out of scope, unless it was closed and checked already.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Opens only the file that was inspected: never through a link, never blocking on a pipe.
constexpr int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

bool openedIsEntry(const Descriptor& fd, const FileEntry& entry)
{
    struct stat status {};
    return ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && isSameFile(status, entry.status);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Like a read-only attribute: a file with no write bit is not replaced, even by root.
bool isWriteProtected(const FileEntry& entry)
{
    return !(entry.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))
        || ::faccessat(AT_FDCWD, entry.file.constData(), W_OK, AT_EACCESS) != 0;
}

// A new file beside target, named after it; its name is returned in name.
Descriptor createBeside(const QByteArray& target, QByteArray& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter(0, int(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += kLetters[letter(random)];
        Descriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return Descriptor(-1);
}

enum class Replaced { Done, NotHere };

// The atomic way; NotHere when no file can be made beside the target, or the new file could not
// have the old one's owner and group.
Replaced replaceByRename(const QByteArray& path, const QByteArray& target, const FileEntry& entry,
                         const QByteArray& bytes)
{
    QByteArray temporary;
    Descriptor fd = createBeside(target, temporary);
    if (!fd.valid()) {
        if (errno == EACCES || errno == EPERM)
            return Replaced::NotHere;
        throw Error("Cannot create file " + path);
    }
    const auto discard = [&temporary] { ::unlink(temporary.constData()); };
    if (entry.kind == FileEntry::Kind::File) {
        struct stat made {};
        const struct stat& old = entry.status;
        const bool sameOwners = ::fstat(fd.get(), &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
        if (!sameOwners && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            discard();
            return Replaced::NotHere;
        }
        // Best effort: the owners are what the rename must not change.
        (void)::fchmod(fd.get(), old.st_mode & 07777);
    }
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()
        || ::rename(temporary.constData(), target.constData()) != 0) {
        discard();
        throw Error("Stream write error");
    }
    return Replaced::Done;
}

void rewriteInPlace(const QByteArray& path, const FileEntry& entry, const QByteArray& bytes)
{
    Descriptor fd(::open(entry.file.constData(), O_WRONLY | kOpenFlags));
    if (!fd.valid() || !openedIsEntry(fd, entry) || ::ftruncate(fd.get(), 0) != 0)
        throw Error("Cannot create file " + path);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close())
        throw Error("Stream write error");
}

} // namespace

QByteArray readPreferenceFile(const QByteArray& path)
{
    const FileEntry entry = inspectFileEntry(path);
    if (entry.kind != FileEntry::Kind::File)
        throw Error("Cannot open file " + path);
    const Descriptor fd(::open(entry.file.constData(), O_RDONLY | kOpenFlags));
    if (!fd.valid() || !openedIsEntry(fd, entry))
        throw Error("Cannot open file " + path);
    if (entry.status.st_size > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    // Ask for what the file holds; the byte beyond catches a file that grew past the capacity
    // since its size was taken.
    QByteArray bytes(qsizetype(entry.status.st_size) + 1, '\0');
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > kPreferenceCapacity)
                throw Error("Text exceeds memo capacity");
            bytes.resize(std::min<qsizetype>(have * 2, kPreferenceCapacity + 1));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error("Stream read error");
        if (got == 0)
            break;
        have += got;
    }
    bytes.truncate(have);
    if (have > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    return bytes;
}

void writePreferenceFile(const QByteArray& path, const QByteArray& bytes)
{
    const FileEntry entry = inspectFileEntry(path);
    const bool exists = entry.kind == FileEntry::Kind::File;
    if (entry.kind == FileEntry::Kind::Other || (exists && isWriteProtected(entry)))
        throw Error("Cannot create file " + path);
    // A trusted link stays a link: its target is what is replaced.
    const QByteArray& target = exists ? entry.file : path;
    if (replaceByRename(path, target, entry, bytes) == Replaced::Done)
        return;
    if (!exists)
        throw Error("Cannot create file " + path);
    rewriteInPlace(path, entry, bytes);
}

} // namespace tunewick
