#include "core/WebAudioPage.h"

#include "core/FileReplacement.h"
#include "core/Snippet.h"

#include <sys/stat.h>

namespace tunewick {

namespace {

bool isSameFile(const FilePath& a, const FilePath& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

} // namespace

void writeWebAudioScript(const WebAudioExport& job, bool loop)
{
    const QByteArray name = job.output().fileName();
    const QByteArray& output = job.output().bytes();
    const FilePath path(output.left(output.size() - name.size()) + webAudioScriptName(name));
    if (isSameFile(path, job.input()))
        throw Error("Cannot write " + path.bytes() + " over the sound file it is for");

    // A page may load the old script while the new one is written: it gets one or the other,
    // readable by everyone as a web server's files are.
    replaceFile(path, webAudioScript(name, loop), kExportReplacement, 0644);
}

} // namespace tunewick
