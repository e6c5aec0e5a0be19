#pragma once

#include "core/Error.h"
#include "core/ExportRules.h"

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
// sound file the player opens, into 44.1 kHz stereo at the export's output, brought to the
// job's level (Level.h): a first pass measures the loudness where a target applies. The output replaces
// an old file only once it is whole (core/FileReplacement.h), and not when the input changed meanwhile.
// Raises Error with the text the user reads. Safe to run on a worker thread.
void exportWebAudio(const WebAudioExport& job, const ExportProgress& progress);

class SampleSource;
// Encodes the source's samples as they are, already cleaned and held under full scale, into
// output, replaced once whole. For the fuzzer and the tests of the encoders; raises Error.
void encodeWebAudio(SampleSource& source, const FilePath& output, WebAudioFormat format);

// What renders or encodes a sound file into a web audio file; exportWebAudio in the program.
using WebAudioExporter = std::function<void(const WebAudioExport& job, const ExportProgress& progress)>;

} // namespace tunewick
