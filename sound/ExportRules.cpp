/*
 * Chooses an export's path and format by string rules alone, while checkExportTarget asks the file
 * system whether input and output are one file.
 */
#include "sound/ExportRules.h"

#include "core/Error.h"

#include <sys/stat.h>

namespace tunewick {

QByteArray extensionOf(WebAudioFormat format)
{
    return format == WebAudioFormat::Mp3 ? QByteArrayLiteral("mp3") : QByteArrayLiteral("ogg");
}

std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    if (lower.endsWith(".ogg"))
        return WebAudioFormat::OggVorbis;
    if (lower.endsWith(".mp3"))
        return WebAudioFormat::Mp3;
    return std::nullopt;
}

QByteArray proposedExportPath(const QByteArray& soundPath)
{
    // Without a slash this is -1, so the name starts at 0; in "/a.b/song" dot 2 precedes slash 4
    // and nothing is cut.
    const qsizetype slash = soundPath.lastIndexOf('/');
    const qsizetype dot = soundPath.lastIndexOf('.');
    // A leading dot names a hidden file, not an extension.
    const qsizetype nameEnd = dot > slash + 1 ? dot : soundPath.size();
    return soundPath.left(nameEnd) + '.' + extensionOf(kDefaultWebAudioFormat);
}

WebAudioTarget webAudioTargetFor(const QByteArray& typedPath, WebAudioFormat shownFormat)
{
    if (const std::optional<WebAudioFormat> named = webAudioFormatFor(typedPath.mid(typedPath.lastIndexOf('/') + 1)))
        return {typedPath, *named};
    // Appended, not swapped: "song.wav" with Mp3 shown becomes "song.wav.mp3".
    return {typedPath + '.' + extensionOf(shownFormat), shownFormat};
}

void checkExportTarget(const QByteArray& input, const QByteArray& output)
{
    struct stat in {};
    struct stat out {};
    // stat follows links; when either call fails, as for an output not yet created, nothing is
    // raised.
    if (::stat(input.constData(), &in) == 0 && ::stat(output.constData(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino)
        throw Error("Cannot export " + output + " onto itself");
}

} // namespace tunewick
