/*
 * Turns file names into an export's format and final path. Planning reads the format from the
 * output name, falls back on the caller's, and only then compares the finished path with the input
 * on disk. Proposed names end in an extension that planning recognises.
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

FilePath proposedExportPath(const FilePath& soundPath)
{
    const QByteArray& bytes = soundPath.bytes();
    // Without a slash this is -1, so the test below also holds for a bare name.
    const qsizetype slash = bytes.lastIndexOf('/');
    const qsizetype dot = bytes.lastIndexOf('.');
    // A leading dot names a hidden file, not an extension.
    const qsizetype nameEnd = dot > slash + 1 ? dot : bytes.size();
    return FilePath(bytes.left(nameEnd) + '.' + extensionOf(kDefaultWebAudioFormat));
}

WebAudioExport planWebAudioExport(const FilePath& input, const FilePath& output,
                                  std::optional<WebAudioFormat> shownFormat)
{
    FilePath path = output;
    std::optional<WebAudioFormat> format = webAudioFormatFor(output.fileName());
    if (!format) {
        if (!shownFormat)
            throw NoWebAudioFormat(output);
        format = shownFormat;
        // The extension is added, not swapped: "tune.wav" shown as Mp3 becomes "tune.wav.mp3".
        path = path + ('.' + extensionOf(*format));
    }
    // An output that does not exist yet fails stat and passes.
    struct stat in {};
    struct stat out {};
    if (::stat(input.c_str(), &in) == 0 && ::stat(path.c_str(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino)
        throw Error("Cannot export " + path.bytes() + " onto itself");
    return {input, path, *format};
}

} // namespace tunewick
