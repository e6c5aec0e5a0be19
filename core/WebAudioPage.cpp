#include "core/WebAudioPage.h"

#include "core/Snippet.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunewick {

namespace {

[[noreturn]] void cannotWrite(const QByteArray& path, int error)
{
    throw Error("Cannot write " + path + ": " + QByteArray(std::strerror(error)));
}

bool isSameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

} // namespace

void writeWebAudioScript(const WebAudioExport& job, bool loop)
{
    const QByteArray& output = job.output();
    const qsizetype slash = output.lastIndexOf('/');
    const QByteArray folder = output.left(slash + 1);
    const QByteArray name = output.mid(slash + 1);
    const QByteArray path = folder + webAudioScriptName(name);
    if (isSameFile(path, job.input()))
        throw Error("Cannot write " + path + " over the sound file it is for");
    const QByteArray text = webAudioScript(name, loop);

    // A page may load the old script while the new one is written: it gets one or the other.
    QByteArray temporary = folder + ".tunewick-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        cannotWrite(path, errno);
    qsizetype done = 0;
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
    while (error == 0 && done < text.size()) {
        const ssize_t put = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (put < 0 && errno != EINTR)
            error = errno;
        else if (put > 0)
            done += put;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), path.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        cannotWrite(path, error);
    }
}

} // namespace tunewick
