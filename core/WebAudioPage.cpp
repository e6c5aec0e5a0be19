#include "core/WebAudioPage.h"

#include "core/FileReplacement.h"
#include "core/Snippet.h"

#include <sys/stat.h>

namespace tunewick {

namespace {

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

    // A page may load the old script while the new one is written: it gets one or the other,
    // readable by everyone as a web server's files are.
    replaceFile(path, webAudioScript(name, loop), kExportReplacement, 0644);
}

} // namespace tunewick
