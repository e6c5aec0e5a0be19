#pragma once

#include <QByteArray>

#include <optional>

namespace tunewick {

enum class WebAudioFormat { OggVorbis, Mp3 };

// What a web audio export is offered first: MP3 plays in every current browser, Ogg Vorbis not
// in Safari.
inline constexpr WebAudioFormat kDefaultWebAudioFormat = WebAudioFormat::Mp3;

// "mp3" or "ogg", without the dot.
QByteArray extensionOf(WebAudioFormat format);

// The format a file name asks for by its extension (.ogg or .mp3, in any case).
std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& path);

// The sound file's name with the default format's extension in place of its own, in its folder.
QByteArray proposedExportPath(const QByteArray& soundPath);

// Where an export goes and as what.
struct WebAudioTarget {
    QByteArray path;
    WebAudioFormat format;
};

// A typed name whose extension names a format is written in that format; any other name gets
// the extension of the format the dialog's filter shows.
WebAudioTarget webAudioTargetFor(const QByteArray& typedPath, WebAudioFormat shownFormat);

// Raises Error "Cannot export OUTPUT onto itself" when output names the input file, however it
// is spelled: the same device and inode once links and dot folders are resolved.
void checkExportTarget(const QByteArray& input, const QByteArray& output);

} // namespace tunewick
