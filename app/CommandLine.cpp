#include "app/CommandLine.h"

#include "core/Error.h"
#include "core/ExportRules.h"
#include "core/WebAudioPage.h"
#include "forms/MainWindow.h"
#include "forms/Text.h"
#include "resources/Version.h"
#include "sound/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <climits>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tunewick {

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// A message on one line, as scripts read it.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    return text.trimmed();
}

int exportFile(const QString& input, const QString& output, bool loop, const WebAudioExporter& exporter,
               QTextStream& err)
{
    const QByteArray in = pathBytes(input);
    const QByteArray out = pathBytes(output);
    // Unlike the save dialog, the command line adds no extension of its own.
    std::optional<WebAudioExport> job;
    try {
        job = planWebAudioExport(in, out, std::nullopt);
    } catch (const NoWebAudioFormat& error) {
        err << "tunewick: " << toUi(error.what()) << '\n';
        return kUsageError;
    } catch (const Error& error) {
        err << "tunewick: " << toUi(error.what()) << '\n';
        return kFailure;
    }
    // Before anything starts, unlike the window, whose input is the file the player has open.
    struct stat status {};
    if (::stat(in.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        err << "tunewick: Cannot open file " << toUi(in) << '\n';
        return kFailure;
    }
    // A signal stops the export, which then removes what it wrote, and ends the program after.
    StopSignals stop;
    int shown = -1;
    const ExportProgress progress = [&err, &shown, &stop](double fraction) {
        if (stop.received() != 0)
            return false;
        const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 10)) * 10;
        if (percent != shown) {
            shown = percent;
            err << "tunewick: exporting, " << percent << "%\n";
            err.flush();
        }
        return true;
    };
    try {
        exporter(*job, progress);
    } catch (const std::exception& error) {
        if (const int signal = stop.received()) {
            err << "tunewick: stopped by " << strsignal(signal) << "; " << toUi(out) << " is as it was\n";
            err.flush();
            StopSignals::endProgram(signal);
        }
        err << "tunewick: " << oneLine(toUi(error.what())) << '\n';
        return kFailure;
    }
    try {
        // The snippet's script beside the sound, so the page it is pasted into plays it.
        writeWebAudioScript(*job, loop);
    } catch (const Error& error) {
        err << "tunewick: " << oneLine(toUi(error.what())) << '\n';
        return kFailure;
    }
    err << "tunewick: wrote " << toUi(out) << '\n';
    err.flush();
    if (const int signal = stop.received())
        StopSignals::endProgram(signal);
    return 0;
}

} // namespace

StartRequest runCommandLine(const QStringList& arguments, const WebAudioExporter& exporter, QTextStream& out,
                            QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Composes the HTML that plays a background sound in a web page.\n"
                                                    "Defaults are kept in twpref.dat in the folder it starts in."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    const QCommandLineOption exportOption(
        QStringLiteral("export-web-audio"),
        QStringLiteral("Renders the MIDI or wave file <in> to <out> (.ogg or .mp3) for today's browsers, "
                       "without a window."));
    const QCommandLineOption loopOption(QStringLiteral("loop"),
                                        QStringLiteral("With --export-web-audio: the page plays the sound in a loop."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(exportOption);
    parser.addOption(loopOption);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A sound file to open at start."),
                                 QStringLiteral("[file | --export-web-audio <in> <out>]"));

    StartRequest request;
    const bool parsed = parser.parse(arguments);
    const QStringList files = parser.positionalArguments();
    if (!parsed) {
        err << "tunewick: " << oneLine(parser.errorText()) << '\n';
        request.exitCode = kUsageError;
    } else if (parser.isSet(help)) {
        out << parser.helpText() << "\nReport bugs to: " << TUNEWICK_BUG_TRACKER << "\nTunewick home page: <"
            << TUNEWICK_HOME_PAGE << ">\n";
        request.exitCode = 0;
    } else if (parser.isSet(version)) {
        out << "tunewick " << TUNEWICK_VERSION << "\nCopyright (C) 2026 Pellmoor\n"
            << "License MIT: <https://opensource.org/licenses/MIT>\n"
            << "This is free software: you are free to change and redistribute it.\n"
            << "There is NO WARRANTY, to the extent permitted by law.\n";
        request.exitCode = 0;
    } else if (parser.isSet(exportOption)) {
        if (files.size() != 2) {
            err << "tunewick: --export-web-audio needs an input and an output file\n";
            request.exitCode = kUsageError;
        } else {
            request.exitCode = exportFile(files[0], files[1], parser.isSet(loopOption), exporter, err);
        }
    } else if (parser.isSet(loopOption)) {
        err << "tunewick: --loop goes with --export-web-audio\n";
        request.exitCode = kUsageError;
    } else if (files.size() > 1) {
        err << "tunewick: one sound file at most, not " << files.size() << '\n';
        request.exitCode = kUsageError;
    } else if (files.size() == 1) {
        // The file manager passes a full path; one typed in a shell is taken from here.
        QByteArray path = pathBytes(files[0]);
        if (!path.startsWith('/')) {
            char here[PATH_MAX];
            if (::getcwd(here, sizeof here))
                path = QByteArray(here) + '/' + path;
        }
        request.soundFile = carryPath(path);
    }
    if (request.exitCode == kUsageError)
        err << "Try 'tunewick --help' for more information.\n";
    out.flush();
    err.flush();
    return request;
}

bool hasGraphicalSession(const std::function<QByteArray(const char*)>& environment)
{
    const bool x11 = !environment("DISPLAY").isEmpty();
    const bool wayland = !environment("WAYLAND_DISPLAY").isEmpty();
    const QByteArray platforms = environment("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries a list such as "wayland;xcb" in order; one that can start is enough.
    for (const QByteArray& entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').constFirst();
        if (name == "xcb") {
            if (x11)
                return true;
        } else if (name.startsWith("wayland")) {
            if (wayland)
                return true;
        } else if (!name.isEmpty()) {
            // offscreen, vnc, eglfs and the like need no session.
            return true;
        }
    }
    return false;
}

void openWhenShown(MainWindow& form, const QString& soundFile)
{
    QTimer::singleShot(0, &form, [&form, soundFile] { form.openSoundFile(soundFile); });
}

} // namespace tunewick
