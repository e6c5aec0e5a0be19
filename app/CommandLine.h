#pragma once

#include "app/CommandLineExport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;

namespace tunewick {

// What the command line asks for. Decided before any window or display exists, so --help,
// --version and the export run anywhere.
struct StartRequest {
    // Set when the program ends without a window, with this exit code.
    std::optional<int> exitCode;
    // A sound file to open once the window is up; empty for none.
    FilePath soundFile;
    // The soundfont for this run (--soundfont), checked to be one; empty for the user's choice.
    FilePath soundFont;
};

// Parses arguments (the program's own first); prints help, the version, the export's
// progress and any error to out and err.
StartRequest runCommandLine(const QStringList& arguments, const CommandLineExporter& exporter, QTextStream& out,
                            QTextStream& err);

// Whether a windowing system can be reached, judged from the environment as Qt would pick its
// platform; environment(name) reads one variable.
bool hasGraphicalSession(const std::function<QByteArray(const char*)>& environment);

} // namespace tunewick
