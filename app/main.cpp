#include "app/CommandLine.h"
#include "app/WindowModule.h"
#include "system/TextEncoding.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    tunewick::StartRequest request;
    if (argc > 1) {
        // Help, the version and the export need no display: a windowless application serves them.
        const QCoreApplication core(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        // The system's bytes, whatever they are: Qt's own list turns a name that is not UTF-8
        // into U+FFFD.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << tunewick::carryPath(argv[i]);
        const auto exporter = [](const tunewick::WebAudioExport& job, const tunewick::ExportOptions& /*options*/,
                                 const tunewick::ExportProgress& progress) { tunewick::exportWebAudio(job, progress); };
        request = tunewick::runCommandLine(arguments, exporter, out, err);
    }
    if (request.exitCode)
        return *request.exitCode;
    if (!tunewick::hasGraphicalSession([](const char* name) { return qgetenv(name); })) {
        std::fputs("tunewick: needs a graphical session (no X11 or Wayland display found)\n", stderr);
        return 1;
    }
    return tunewick::runWindowModule(argc, argv, request.soundFile, request.soundFont);
}
