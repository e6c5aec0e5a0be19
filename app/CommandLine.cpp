/*
 * Turns the program's arguments into a StartRequest: an exit code when help, the version, an
 * export or an error ends the run, otherwise the files the window starts with. runCommandLine
 * checks the option names first, lets Qt's parser read the values, then follows the first branch
 * that applies. The readers above it turn options into values and throw UsageError or Error on bad
 * input, which it turns into a message and an exit code. An export's signal is acted on last,
 * after the export has cleaned up. hasGraphicalSession stands apart and judges nothing but the
 * environment.
 */
#include "app/CommandLine.h"

#include "app/CommandLineExport.h"
#include "core/Error.h"
#include "core/ExportRules.h"
#include "resources/Version.h"
#include "sound/SoundFonts.h"
#include "system/StopSignals.h"
#include "system/TextEncoding.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileDevice>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace tunewick {

namespace {

// Every option once: the parser's list, and the names each argument is checked against. An
// option that applies to every export adds a member, an entry in all() and its reading in
// readExportOptions.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Displays help on commandline options.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Displays version information.")};
    QCommandLineOption exportWebAudio{
        QStringLiteral("export-web-audio"),
        QStringLiteral("Renders the MIDI or wave file <in> to <out> (.ogg or .mp3) for today's browsers, "
                       "without a window; with many inputs, the last argument is an existing folder, which gets "
                       "NAME.mp3 (or .ogg) for each. - is standard input or output.")};
    // The third argument names the value. checkOptionNames takes an option with a value name as
    // one that needs a value, so a plain switch must leave it out.
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("The web audio format where no output name gives it: mp3 (the "
                                             "default) or ogg."),
                              QStringLiteral("mp3|ogg")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Exports at most <n> files at once (default: the processors "
                                           "available)."),
                            QStringLiteral("n")};

    QCommandLineOption loudness{
        QStringLiteral("loudness"),
        QStringLiteral("With --export-web-audio: brings any file, MIDI or recorded, to <LUFS> (-40 to -6) "
                       "instead of MIDI to -16 LUFS and recordings as they are."),
        QStringLiteral("LUFS")};
    QCommandLineOption keepLevel{
        QStringLiteral("keep-level"),
        QStringLiteral("With --export-web-audio: keeps the level as rendered or recorded; peaks are still "
                       "held under -1 dBTP.")};

    QCommandLineOption soundFont{
        QStringLiteral("soundfont"),
        QStringLiteral("Plays and renders MIDI with the soundfont <file> (.sf2 or .sf3) for this run, in place of "
                       "the one chosen in the Player menu."),
        QStringLiteral("file")};

    QCommandLineOption loop{QStringLiteral("loop"),
                            QStringLiteral("With --export-web-audio: the page plays the sound in a loop.")};

    // The help text lists the options in this order. One left out here is refused by
    // checkOptionNames as unrecognized, even if a reader below asks for it.
    QList<QCommandLineOption> all() const
    {
        return {help, version, exportWebAudio, format, jobs, loudness, keepLevel, soundFont, loop};
    }
};

// The level options of every export. Raises UsageError.
ExportLevel levelOption(const QCommandLineParser& parser, const Options& options)
{
    // With neither option given, the level goes back with its default rule.
    ExportLevel level;
    if (parser.isSet(options.loudness) && parser.isSet(options.keepLevel))
        throw UsageError(QStringLiteral("--loudness and --keep-level cannot be used together"));
    if (parser.isSet(options.keepLevel))
        level.rule = ExportLevel::Rule::Keep;
    if (parser.isSet(options.loudness)) {
        bool number = false;
        const QString given = parser.value(options.loudness);
        const double lufs = given.toDouble(&number);
        if (!number || !(lufs >= ExportLevel::kLowestLufs && lufs <= ExportLevel::kHighestLufs))
            throw UsageError(QStringLiteral("--loudness takes a loudness from %1 to %2 LUFS, not '%3'")
                                 .arg(ExportLevel::kLowestLufs)
                                 .arg(ExportLevel::kHighestLufs)
                                 .arg(given));
        level.rule = ExportLevel::Rule::Target;
        level.targetLufs = lufs;
    }
    return level;
}

// The soundfont for the run, checked to be one; empty for the user's choice. Raises Error, so
// that nothing starts with a file that is not one.
FilePath soundFontOption(const QCommandLineParser& parser, const Options& options)
{
    if (!parser.isSet(options.soundFont))
        return {};
    FilePath path = carriedPath(parser.value(options.soundFont));
    // Throws Error rather than UsageError for a bad file, so the program ends with kFailure and
    // without the hint to try --help.
    checkSoundFont(path);
    return path;
}

// The options that shape every export, read once for all inputs.
ExportOptions readExportOptions(const QCommandLineParser& parser, const Options& options)
{
    // The values go by position, so their order must follow the fields of ExportOptions. Braces
    // evaluate from left to right: a clash of level options is told before the soundfont file is
    // looked at.
    return {levelOption(parser, options), soundFontOption(parser, options), parser.isSet(options.loop)};
}

// Unknown options as GNU tools tell them, before the parser, which would take "-version" for
// -v and the unknown e, r, s, i, o and n.
void checkOptionNames(const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    const auto find = [&options](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& option : options)
            if (option.names().contains(name))
                return &option;
        return nullptr;
    };
    // Starts at 1 because the first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" everything is a file name, even one that starts with a dash.
        if (argument == QLatin1String("--"))
            return;
        // A lone "-" is standard input or output, so it counts as a file and not as an option.
        if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
            continue;
        const bool isLong = argument.startsWith(QLatin1String("--"));
        QString name = argument.mid(isLong ? 2 : 1);
        // Only long options take their value after an equals sign: --jobs=4 gives the name jobs,
        // with equals at 4.
        const qsizetype equals = isLong ? name.indexOf(u'=') : -1;
        if (equals >= 0)
            name.truncate(equals);
        // A long name needs two characters or more and a short one exactly one, so --h and
        // -version are both refused although h and version are known names.
        const QCommandLineOption* option = (isLong ? name.size() > 1 : name.size() == 1) ? find(name) : nullptr;
        if (option == nullptr)
            throw UsageError(QStringLiteral("unrecognized option '%1'").arg(shownName(argument)));
        const bool takesValue = !option->valueName().isEmpty();
        if (takesValue && equals < 0) {
            // Steps over the value, so that the -16 in "--loudness -16" is not checked as an
            // option itself. When the option was the last argument there is no value to step to.
            if (++i == arguments.size())
                throw UsageError(QStringLiteral("option '%1' requires an argument").arg(shownName(argument)));
        } else if (!takesValue && equals >= 0) {
            throw UsageError(QStringLiteral("option '--%1' doesn't allow an argument").arg(name));
        }
    }
}

// Gives nothing when the option is absent, so that callers can tell "not asked for" from a choice
// of mp3. The value is compared without regard to case: MP3 is taken, while .mp3 with its dot is
// refused.
std::optional<WebAudioFormat> formatOption(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return std::nullopt;
    const QString value = parser.value(option);
    for (const WebAudioFormat format : {WebAudioFormat::Mp3, WebAudioFormat::OggVorbis})
        if (value.compare(QString::fromLatin1(extensionOf(format)), Qt::CaseInsensitive) == 0)
            return format;
    throw UsageError(QStringLiteral("--format takes mp3 or ogg, not '%1'").arg(value));
}

// The processors this process may run on, which a container or taskset may limit.
int processorsAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // Reached when the affinity call fails, as it does where the kernel's processor mask is larger
    // than cpu_set_t. hardware_concurrency may answer 0 when it cannot tell, hence the lower bound
    // of 1.
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

// Sets no upper limit: exportMany never starts more threads than it has inputs.
int jobsOption(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    if (!parser.isSet(option))
        return processorsAvailable();
    bool whole = false;
    const int jobs = parser.value(option).toInt(&whole);
    // toInt clears the flag for an empty value, for 2.5 and for a number too large for int, so
    // those end here as well as 0 and negative numbers.
    if (!whole || jobs < 1)
        throw UsageError(QStringLiteral("--jobs takes a whole number from 1 up, not '%1'").arg(parser.value(option)));
    return jobs;
}

// Help and the version are the output a script reads: one that could not be written is a
// failure, as a full disk.
int checkWritten(QTextStream& out, QTextStream& err)
{
    // The stream buffers its text, so a failed write shows in the status and the file's error only
    // after a flush.
    out.flush();
    auto* file = qobject_cast<QFileDevice*>(out.device());
    // A stream that writes to a string has no file device; then its own status alone decides.
    if (out.status() == QTextStream::Ok && (file == nullptr || file->error() == QFileDevice::NoError))
        return 0;
    err << "tunewick: write error";
    if (file != nullptr && !file->errorString().isEmpty())
        err << ": " << file->errorString();
    err << '\n';
    return kFailure;
}

// Reads every option before it looks at the number of files, so a bad --jobs value is an error for
// a single export too, where the number is not used.
ExportOutcome runExport(const QCommandLineParser& parser, const Options& options, const CommandLineExporter& exporter,
                        QTextStream& err)
{
    std::vector<FilePath> files;
    for (const QString& argument : parser.positionalArguments())
        files.push_back(carriedPath(argument));
    const std::optional<WebAudioFormat> format = formatOption(parser, options.format);
    const int jobs = jobsOption(parser, options.jobs);
    const ExportOptions each = readExportOptions(parser, options);
    // Two arguments are enough when the last is a folder: "a.mid web" exports to web/a.mp3. "-" is
    // ruled out first, so it stays standard output even where a folder has that name.
    if (files.size() >= 2 && files.back().bytes() != "-" && isFolder(files.back()))
        return exportMany({files.begin(), files.end() - 1}, files.back(), format, jobs, each, exporter, err);
    if (files.size() < 2)
        throw UsageError(QStringLiteral("--export-web-audio needs an input and an output file"));
    // With three files or more and no folder last, there is no telling which output belongs to
    // which input.
    if (files.size() > 2)
        throw UsageError(QStringLiteral("to export many files, name an existing folder last, which %1 is not")
                             .arg(toUi(files.back())));
    return exportFile(files[0], files[1], format, each, exporter, err);
}

} // namespace

// Catches UsageError and Error from the readers, so callers learn of those through the exit code
// and the text in err.
StartRequest runCommandLine(const QStringList& arguments, const CommandLineExporter& exporter, QTextStream& out,
                            QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Composes the HTML that plays a background sound in a web page.\n"
                                                    "Defaults are kept in twpref.dat in the folder it starts in."));
    const Options options;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A sound file to open at start."),
                                 QStringLiteral("[file | --export-web-audio <in>... <out>]"));

    StartRequest request;
    // Declared outside the try, so that the signal an export reports is still at hand at the end.
    ExportOutcome outcome;
    try {
        // Must come before parse, which would read the same arguments by Qt's looser rules.
        checkOptionNames(arguments, options.all());
        // parse reports an error back, where process would print it and end the program by itself.
        if (!parser.parse(arguments))
            throw UsageError(oneLine(parser.errorText()));
        const QStringList files = parser.positionalArguments();
        // A file beside --help or --version is refused rather than ignored. When both options are
        // given the message names help, which also wins in the branches below.
        if ((parser.isSet(options.help) || parser.isSet(options.version)) && !files.isEmpty())
            throw UsageError(QStringLiteral("--%1 takes no file, not '%2'")
                                 .arg(parser.isSet(options.help) ? "help" : "version", shownName(files[0])));
        if (parser.isSet(options.help)) {
            out << parser.helpText() << "\nReport bugs to: " << TUNEWICK_BUG_TRACKER << "\nTunewick home page: <"
                << TUNEWICK_HOME_PAGE << ">\n";
            request.exitCode = checkWritten(out, err);
        } else if (parser.isSet(options.version)) {
            out << "tunewick " << TUNEWICK_VERSION << "\nCopyright (C) 2026 Pellmoor\n"
                << "License MIT: <https://opensource.org/licenses/MIT>\n"
                << "This is free software: you are free to change and redistribute it.\n"
                << "There is NO WARRANTY, to the extent permitted by law.\n";
            request.exitCode = checkWritten(out, err);
        } else if (parser.isSet(options.exportWebAudio)) {
            outcome = runExport(parser, options, exporter, err);
            request.exitCode = outcome.exitCode;
        } else if (parser.isSet(options.loudness) || parser.isSet(options.keepLevel)) {
            // Reached without --export-web-audio, where these options would have no effect; they
            // are refused instead of being passed over in silence.
            throw UsageError(QStringLiteral("--loudness and --keep-level go with --export-web-audio"));
        } else if (parser.isSet(options.loop)) {
            throw UsageError(QStringLiteral("--loop goes with --export-web-audio"));
        } else if (files.size() > 1) {
            throw UsageError(QStringLiteral("one sound file at most, not %1").arg(files.size()));
        } else {
            // The one branch that leaves exitCode unset, which is what lets a window start.
            request.soundFont = soundFontOption(parser, options);
        }
        // Tests whether a code is set, not its value: a finished export with code 0 opens no file
        // either.
        if (!request.exitCode && files.size() == 1) {
            // The file manager passes a full path; one typed in a shell is taken from here.
            FilePath path = carriedPath(files[0]);
            // Started in /home/music, song.mid becomes /home/music/song.mid. If the current folder
            // cannot be read, the path stays as typed.
            if (!path.bytes().startsWith('/')) {
                char here[PATH_MAX];
                if (::getcwd(here, sizeof here))
                    path = FilePath(QByteArray(here) + '/' + path.bytes());
            }
            request.soundFile = path;
        }
    } catch (const UsageError& error) {
        // Wrong usage gets a code of its own, so a script can tell it from a run that failed.
        err << "tunewick: " << errorText(error) << '\n';
        request.exitCode = kUsageError;
    } catch (const Error& error) {
        // Such as a --soundfont that is not one: nothing starts.
        err << "tunewick: " << errorText(error) << '\n';
        // Drops whatever was filled in so far; the caller gets an exit code and no file to open.
        request = {};
        request.exitCode = kFailure;
    }
    // Tests the code and not the exception, since exportFile reports its usage errors itself and
    // returns the code.
    if (request.exitCode == kUsageError)
        err << "Try 'tunewick --help' for more information.\n";
    out.flush();
    err.flush();
    // Comes after the flushes, so that the messages are out before the program ends. By now
    // runExport has returned and its temporary folder is gone, which an earlier end would have
    // left behind.
    if (outcome.signal != 0)
        StopSignals::endProgram(outcome.signal);
    return request;
}

// With QT_QPA_PLATFORM unset, either display variable will do. When it is set, only the platforms
// it lists count: xcb with just WAYLAND_DISPLAY present gives false.
bool hasGraphicalSession(const std::function<QByteArray(const char*)>& environment)
{
    const bool x11 = !environment("DISPLAY").isEmpty();
    const bool wayland = !environment("WAYLAND_DISPLAY").isEmpty();
    const QByteArray platforms = environment("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries a list such as "wayland;xcb" in order; one that can start is enough.
    for (const QByteArray& entry : platforms.split(';')) {
        // A platform may carry settings after a colon, as in "xcb:name=value"; only the part
        // before it names the platform. split gives at least one element, so constFirst has
        // something to return.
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
    // Each platform listed needs a display that is absent, or the list holds nothing but empty
    // entries.
    return false;
}

} // namespace tunewick
