#pragma once

#include "Error.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace tunewick {

enum class WebAudioFormat { OggVorbis, Mp3 };

// The format a file name asks for by its extension (.ogg or .mp3, in any case).
std::optional<WebAudioFormat> webAudioFormatFor(const QByteArray& path);

// Told now and then, on the exporting thread, how far the export is (0 to 1); returning false
// cancels it.
using ExportProgress = std::function<bool(double fraction)>;

// Raised by exportWebAudio when its progress callback asked it to stop.
class ExportCancelled : public Error {
public:
    ExportCancelled() : Error("Export cancelled") {}
};

// Renders a MIDI file with the preview's synthesizer, soundfont and gain, or decodes any other
// sound file the player opens, into 44.1 kHz stereo at output. The file is written beside its
// place under a temporary name and renamed at the end, so a failure or a cancel leaves neither.
// Raises Error with the text the user reads. Safe to run on a worker thread.
void exportWebAudio(const QByteArray& input, const QByteArray& output, WebAudioFormat format,
                    const ExportProgress& progress);

} // namespace tunewick
