#include "core/PreferenceFile.h"

#include "core/Error.h"
#include "core/FileEntry.h"
#include "core/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tunewick {

namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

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
    replaceFile(FilePath(path), bytes, kPreferenceReplacement);
}

} // namespace tunewick
