#pragma once

#include "sound/WebAudio.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QTextStream;

namespace tunewick {

// What the command line's options ask of every export, the same for each input. An option that
// shapes the sound adds its field here, its QCommandLineOption to the list in CommandLine.cpp
// and its reading to readExportOptions there.
struct ExportOptions {
    // --loudness or --keep-level; by default MIDI is brought to -16 LUFS and recordings keep theirs.
    ExportLevel level;
    // --soundfont, checked to be one; empty for the user's choice.
    FilePath soundFont;
    // --loop: the snippet's script plays the sound again and again.
    bool loop = false;
};

// Runs one export with the command line's options: exportWebAudio in the program. Called on
// several threads at once when many files are exported.
using CommandLineExporter
    = std::function<void(const WebAudioExport& job, const ExportOptions& options, const ExportProgress& progress)>;

inline constexpr int kUsageError = 2;
inline constexpr int kFailure = 1;

// A command line that is not understood: exit status 2, and where to read more.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// How an export from the command line ended: its exit status, or the signal that stopped it,
// which the program ends by once its temporary files are gone.
struct ExportOutcome {
    int exitCode = 0;
    int signal = 0;
};

// A message on one line, as scripts read it.
QString oneLine(QString text);

// A file named on the command line as messages show it: its bytes, whatever they are.
QString shownName(const QString& argument);

bool isFolder(const FilePath& path);

// Exports input to output ("-" for standard input or output), telling its progress in tenths;
// format is --format's, which an output's name must not contradict. Raises UsageError.
ExportOutcome exportFile(const FilePath& input, const FilePath& output, std::optional<WebAudioFormat> format,
                         const ExportOptions& options, const CommandLineExporter& exporter, QTextStream& err);

// Exports every input into folder as its name with the format's extension, jobs at a time, one
// line for each as it ends; refuses all when two would write the same file. A signal cancels
// every export under way. Raises UsageError.
ExportOutcome exportMany(const std::vector<FilePath>& inputs, const FilePath& folder,
                         std::optional<WebAudioFormat> format, int jobs, const ExportOptions& options,
                         const CommandLineExporter& exporter, QTextStream& err);

} // namespace tunewick
