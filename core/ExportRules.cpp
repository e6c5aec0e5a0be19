/*
 * Settles the path and format of an export before anything is written. An extension in the output
 * name outranks the format shown, and only a name without one is extended. The finished path is
 * then compared with the input, so a returned plan has an extension that matches its format.
 */
#include "core/ExportRules.h"

#include <sys/stat.h>

namespace tunewick {

QByteArray extensionOf(WebAudioFormat format)
{
    return format == WebAudioFormat::Mp3 ? QByteArrayLiteral("mp3") : QByteArrayLiteral("ogg");
}

std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    if (lower.endsWith(".ogg"))
        return WebAudioFormat::OggVorbis;
    if (lower.endsWith(".mp3"))
        return WebAudioFormat::Mp3;
    return std::nullopt;
}

QByteArray proposedExportPath(const QByteArray& soundPath)
{
    const qsizetype slash = soundPath.lastIndexOf('/');
    // In "/a.b/song" the last dot (2) comes before the slash (4), so nothing is cut and the result
    // is "/a.b/song.mp3".
    const qsizetype dot = soundPath.lastIndexOf('.');
    // A leading dot names a hidden file, not an extension.
    const qsizetype nameEnd = dot > slash + 1 ? dot : soundPath.size();
    return soundPath.left(nameEnd) + '.' + extensionOf(kDefaultWebAudioFormat);
}

WebAudioExport planWebAudioExport(const QByteArray& input, const QByteArray& output,
                                  std::optional<WebAudioFormat> shownFormat)
{
    QByteArray path = output;
    std::optional<WebAudioFormat> format = webAudioFormatFor(output.mid(output.lastIndexOf('/') + 1));
    if (!format) {
        if (!shownFormat)
            throw NoWebAudioFormat(output);
        format = shownFormat;
        path += '.' + extensionOf(*format);
    }
    struct stat in {};
    struct stat out {};
    // Compares path, not output, because an added extension can turn "song" into the input
    // "song.mp3". An output that does not exist yet fails stat and passes.
    if (::stat(input.constData(), &in) == 0 && ::stat(path.constData(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino)
        throw Error("Cannot export " + path + " onto itself");
    return {input, path, *format};
}

} // namespace tunewick
