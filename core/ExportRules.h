#pragma once

#include "core/Error.h"

#include <QByteArray>

#include <optional>
#include <utility>

namespace tunewick {

enum class WebAudioFormat { OggVorbis, Mp3 };

// What a web audio export is offered first: MP3 plays in every current browser, Ogg Vorbis not
// in Safari.
inline constexpr WebAudioFormat kDefaultWebAudioFormat = WebAudioFormat::Mp3;

// "mp3" or "ogg", without the dot.
QByteArray extensionOf(WebAudioFormat format);

// The format a file name asks for by its extension (.ogg or .mp3, in any case).
std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& name);

// The sound file's name with the default format's extension in place of its own, in its folder.
QByteArray proposedExportPath(const QByteArray& soundPath);

// Raised for an output whose name asks for no web audio format when nothing else chooses one.
class NoWebAudioFormat : public Error {
public:
    explicit NoWebAudioFormat(const QByteArray& output)
        : Error(output + ": the web audio file must end in .ogg or .mp3")
    {
    }
};

// An export the rules allow: what is read, what is written and as what. Only
// planWebAudioExport makes one, so nothing exports without passing them.
class WebAudioExport {
public:
    const QByteArray& input() const { return m_input; }
    const QByteArray& output() const { return m_output; }
    WebAudioFormat format() const { return m_format; }
    // The soundfont a MIDI file is rendered with, the preview's; empty for the best installed.
    const QByteArray& soundFont() const { return m_soundFont; }
    void setSoundFont(QByteArray soundFont) { m_soundFont = std::move(soundFont); }

private:
    WebAudioExport(QByteArray input, QByteArray output, WebAudioFormat format)
        : m_input(std::move(input))
        , m_output(std::move(output))
        , m_format(format)
    {
    }
    friend WebAudioExport planWebAudioExport(const QByteArray& input, const QByteArray& output,
                                             std::optional<WebAudioFormat> shownFormat);

    QByteArray m_input;
    QByteArray m_output;
    WebAudioFormat m_format;
    QByteArray m_soundFont;
};

// The rules of every export, the window's and the command line's. An output whose name ends in
// .mp3 or .ogg is written in that format; any other name gets the extension of shownFormat (the
// one the save dialog's filter shows) or, with none, raises NoWebAudioFormat. Raises Error
// "Cannot export OUTPUT onto itself" when the output names the input file, however it is
// spelled: the same device and inode once links and dot folders are resolved.
WebAudioExport planWebAudioExport(const QByteArray& input, const QByteArray& output,
                                  std::optional<WebAudioFormat> shownFormat);

} // namespace tunewick
