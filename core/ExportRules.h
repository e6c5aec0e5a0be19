#pragma once

#include "core/Error.h"
#include "core/FilePath.h"

#include <QByteArray>

#include <optional>
#include <utility>

namespace tunewick {

enum class WebAudioFormat { OggVorbis, Mp3 };

// What a web audio export is offered first: MP3 plays in every current browser, Ogg Vorbis not
// in Safari.
inline constexpr WebAudioFormat kDefaultWebAudioFormat = WebAudioFormat::Mp3;

// How loud a web audio file is made. By default a MIDI file, whose level is only the
// synthesizer's, is brought to the loudness of web audio and game music; a recorded sound keeps
// the level it was mixed at. The user may bring every file to another target, or keep every
// level as it is. Either way no peak passes the ceiling: a limiter, not clipping, holds them.
struct ExportLevel {
    enum class Rule { Default, Target, Keep };
    Rule rule = Rule::Default;
    double targetLufs = kDefaultLufs;

    // The targets the user may choose, in LUFS: below them is barely heard, above them is all
    // limiter.
    static constexpr double kLowestLufs = -40;
    static constexpr double kHighestLufs = -6;
    static constexpr double kDefaultLufs = -16;

    // The loudness this input is brought to, or none to keep its level.
    std::optional<double> targetFor(bool midi) const
    {
        if (rule == Rule::Keep || (rule == Rule::Default && !midi))
            return std::nullopt;
        return targetLufs;
    }
    friend bool operator==(const ExportLevel&, const ExportLevel&) = default;
};

// "mp3" or "ogg", without the dot.
QByteArray extensionOf(WebAudioFormat format);

// The format a file name asks for by its extension (.ogg or .mp3, in any case).
std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& name);

// The sound file's name with the default format's extension in place of its own, in its folder.
FilePath proposedExportPath(const FilePath& soundPath);

// Raised for an output whose name asks for no web audio format when nothing else chooses one.
class NoWebAudioFormat : public Error {
public:
    explicit NoWebAudioFormat(const FilePath& output)
        : Error(output.bytes() + ": the web audio file must end in .ogg or .mp3")
    {
    }
};

// An export the rules allow: what is read, what is written and as what. Only
// planWebAudioExport makes one, so nothing exports without passing them.
class WebAudioExport {
public:
    const FilePath& input() const { return m_input; }
    const FilePath& output() const { return m_output; }
    WebAudioFormat format() const { return m_format; }
    // A choice of the user's, not a rule: any level may be set.
    const ExportLevel& level() const { return m_level; }
    void setLevel(const ExportLevel& level) { m_level = level; }
    // The soundfont a MIDI file is rendered with, the preview's; empty for the best installed.
    const FilePath& soundFont() const { return m_soundFont; }
    void setSoundFont(FilePath soundFont) { m_soundFont = std::move(soundFont); }

private:
    WebAudioExport(FilePath input, FilePath output, WebAudioFormat format)
        : m_input(std::move(input))
        , m_output(std::move(output))
        , m_format(format)
    {
    }
    friend WebAudioExport planWebAudioExport(const FilePath& input, const FilePath& output,
                                             std::optional<WebAudioFormat> shownFormat);

    FilePath m_input;
    FilePath m_output;
    WebAudioFormat m_format;
    ExportLevel m_level;
    FilePath m_soundFont;
};

// The rules of every export, the window's and the command line's. An output whose name ends in
// .mp3 or .ogg is written in that format; any other name gets the extension of shownFormat (the
// one the save dialog's filter shows) or, with none, raises NoWebAudioFormat. Raises Error
// "Cannot export OUTPUT onto itself" when the output names the input file, however it is
// spelled: the same device and inode once links and dot folders are resolved.
WebAudioExport planWebAudioExport(const FilePath& input, const FilePath& output,
                                  std::optional<WebAudioFormat> shownFormat);

} // namespace tunewick
