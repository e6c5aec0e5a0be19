#pragma once

#include "core/Error.h"
#include "sound/ExportRules.h"

#include <QByteArray>

#include <functional>

namespace tunewick {

// Told now and then, on the exporting thread, how far the export is (0 to 1); returning false
// cancels it.
using ExportProgress = std::function<bool(double fraction)>;

// Raised by exportWebAudio when its progress callback asked it to stop.
class ExportCancelled : public Error {
public:
    ExportCancelled() : Error("Export cancelled") {}
};

// Renders a MIDI file with the preview's synthesizer, soundfont and gain, or decodes any other
// sound file the player opens, into 44.1 kHz stereo at output. The output replaces an old file
// only once it is whole (ReplaceFile.h), never the input itself, and not when the input changed
// meanwhile. Raises Error with the text the user reads. Safe to run on a worker thread.
void exportWebAudio(const QByteArray& input, const QByteArray& output, WebAudioFormat format,
                    const ExportProgress& progress);

} // namespace tunewick
