/*
 * Checks the command line at two levels. Parsed calls runCommandLine in-process with a fake
 * exporter, so parsing, messages, exit codes and the job handed over can be checked without
 * rendering anything. startProgram and StartedProgram run the real executable, for what only a
 * process can show: its environment, raw argument bytes, files left behind and death by a signal.
 * Most tests of either kind first make a TempFolder and then use relative names, so the folder has
 * to exist before files are written or a program is started. The last test runs the window itself
 * on an offscreen platform.
 */
#include "app/CommandLine.h"
#include "app/Application.h"
#include "core/Snippet.h"
#include "forms/MainWindow.h"
#include "sound/SoundFonts.h"
#include "system/TextEncoding.h"
#include "tests/app/StartedProgram.h"

#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tunewick {

namespace {

// What the exporter was handed, copied out as plain values because the job is only lent for the
// call. soundFont is empty where the command line named none.
struct Export {
    QByteArray input;
    QByteArray output;
    WebAudioFormat format;
    ExportLevel level;
    QByteArray soundFont;
};

// Runs the command line in-process with an exporter that records its call and reports
// progress, or throws the error it was given.
struct Parsed {
    // Puts the program's name first, as runCommandLine expects the whole argument list. Everything
    // happens in the constructor, so a test only reads the members afterwards.
    explicit Parsed(const QStringList& arguments, const char* exportError = nullptr)
    {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const CommandLineExporter exporter = [this, exportError](const WebAudioExport& job,
                                                                 const ExportOptions& /*options*/,
                                                                 const ExportProgress& progress) {
            // Recorded before any progress or throw, so exported is set even where the export goes
            // on to fail.
            exported
                = Export{job.input().bytes(), job.output().bytes(), job.format(), job.level(), job.soundFont().bytes()};
            // The returned wish to cancel is ignored: this exporter goes on to its end or to the
            // throw below.
            progress(0.0);
            progress(0.55);
            if (exportError)
                throw Error(exportError);
            progress(1.0);
        };
        request = runCommandLine(QStringList{QStringLiteral("tunewick")} + arguments, exporter, outStream, errStream);
    }

    // exitCode is unset where the program should go on to its window, and set where the command
    // line has settled the matter.
    StartRequest request;
    QString out;
    QString err;
    // Stays empty where the exporter was never called, which tells a refused command line from an
    // export that ran.
    std::optional<Export> exported;
};

class CommandLine : public testing::Test {
protected:
    TempFolder folder;
    // Texts come from the application's name and arguments.
    int argc = 1;
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are members declared ahead of core: built before it and destroyed after it. The array is
    // writable because argv takes char*, and its nine places hold eight letters and the final
    // null.
    char name[9] = "tunewick";
    char* argv[2] = {name, nullptr};
    QCoreApplication core{argc, argv};
};

// The start from a desktop menu: no exit code, no file, and not a word on either stream.
TEST_F(CommandLine, NoArgumentsStartsTheWindowAsUsual)
{
    const Parsed run({});
    EXPECT_FALSE(run.request.exitCode);
    EXPECT_TRUE(run.request.soundFile.isEmpty());
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
}

// The relative name must come back joined to the current folder, which here is the one TempFolder
// made.
TEST_F(CommandLine, AFileIsOpenedByItsFullPath)
{
    const Parsed run({QStringLiteral("song.mid")});
    EXPECT_FALSE(run.request.exitCode);
    EXPECT_EQ(run.request.soundFile.bytes(), folder.file("song.mid"));
}

// One command line and what it must answer. PrintTo lets GoogleTest show the row's name in a
// failure instead of its raw bytes.
struct Usage {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* out; // contained in what is printed on stdout
    const char* err; // the one line on stderr, or "" for none
    friend void PrintTo(const Usage& u, std::ostream* os) { *os << u.name; }
};

// CommandLine already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CommandLineUsage : public CommandLine, public testing::WithParamInterface<Usage> {};

TEST_P(CommandLineUsage, PrintsItsTextAndExits)
{
    const Usage& u = GetParam();
    const Parsed run(u.arguments);
    // Guards the dereference on the next line: with exitCode unset the test ends here.
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, u.exitCode);
    // An empty text is contained in every string, so a row with an empty out leaves stdout
    // unchecked.
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(u.out))) << run.out.toStdString();
    if (*u.err == '\0') {
        EXPECT_EQ(run.err, "");
    } else if (u.exitCode == 2) {
        // A usage error says where to read more, as command-line tools do.
        EXPECT_EQ(run.err, QString::fromUtf8(u.err) + "\nTry 'tunewick --help' for more information.\n");
    } else {
        // Status 1 is a request that was spelled correctly and failed, so the hint at --help is
        // not expected.
        EXPECT_EQ(run.err, QString::fromUtf8(u.err) + '\n');
    }
    // No row may reach the exporter, not even the one that spells a correct export of a missing
    // file.
    EXPECT_FALSE(run.exported);
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// Status 2 marks a mistake in the arguments, 1 a correct request that fails. No row creates its
// input, so the mistakes must be found before a.mid is looked for; otherwise status 1 and "does
// not exist" would come first. In LoudnessOutOfRange the -3 starts with a dash and must still be
// read as the value of --loudness, not as an option. StandardInputAmongMany ends in ".", a folder
// that exists, so that the lone dash among the inputs is the only thing left to complain about.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineUsage,
    testing::Values(
        Usage{"Help", {"--help"}, 0, "Usage: tunewick [options] [file | --export-web-audio <in>... <out>]", ""},
        Usage{"HelpShort", {"-h"}, 0, "--export-web-audio", ""},
        Usage{"HelpEndsWithWhereToReportBugs",
              {"--help"},
              0,
              "\nReport bugs to: https://www.pellmoor.example/tunewick/issues/\n"
              "Tunewick home page: <https://www.pellmoor.example/>\n",
              ""},
        Usage{"Version",
              {"--version"},
              0,
              "tunewick 1.0\nCopyright (C) 2026 Pellmoor\nLicense MIT: <https://opensource.org/licenses/MIT>\n",
              ""},
        Usage{"UnknownOption", {"--frobnicate"}, 2, "", "tunewick: unrecognized option '--frobnicate'"},
        Usage{"TwoFiles", {"a.mid", "b.mid"}, 2, "", "tunewick: one sound file at most, not 2"},
        Usage{"ExportWithOneFile",
              {"--export-web-audio", "a.mid"},
              2,
              "",
              "tunewick: --export-web-audio needs an input and an output file"},
        Usage{"ExportToABadExtension",
              {"--export-web-audio", "a.mid", "a.flac"},
              2,
              "",
              "tunewick: a.flac: the web audio file must end in .ogg or .mp3"},
        Usage{"LoudnessOutOfRange",
              {"--export-web-audio", "a.mid", "a.mp3", "--loudness", "-3"},
              2,
              "",
              "tunewick: --loudness takes a loudness from -40 to -6 LUFS, not '-3'"},
        Usage{"LoudnessNotANumber",
              {"--export-web-audio", "a.mid", "a.mp3", "--loudness=loud"},
              2,
              "",
              "tunewick: --loudness takes a loudness from -40 to -6 LUFS, not 'loud'"},
        Usage{"LoudnessAndKeepLevel",
              {"--export-web-audio", "a.mid", "a.mp3", "--loudness=-20", "--keep-level"},
              2,
              "",
              "tunewick: --loudness and --keep-level cannot be used together"},
        Usage{"KeepLevelWithoutExport",
              {"--keep-level", "a.mid"},
              2,
              "",
              "tunewick: --loudness and --keep-level go with --export-web-audio"},
        Usage{"HelpNamesTheLevelOptions", {"--help"}, 0, "--loudness <LUFS>", ""},
        Usage{"LoopWithoutAnExport", {"--loop", "a.mid"}, 2, "", "tunewick: --loop goes with --export-web-audio"},
        Usage{"ExportAMissingFile",
              {"--export-web-audio", "gone.mid", "gone.ogg"},
              1,
              "",
              "tunewick: Cannot open gone.mid: it does not exist"},
        // GNU tools take "-version" as one unknown option, not as -v and the letters after it.
        Usage{"SingleDashVersion", {"-version"}, 2, "", "tunewick: unrecognized option '-version'"},
        Usage{"SingleDashHelp", {"-help"}, 2, "", "tunewick: unrecognized option '-help'"},
        Usage{"UnknownOptionWithAValue", {"--frob=1"}, 2, "", "tunewick: unrecognized option '--frob=1'"},
        Usage{"ArgumentAfterHelp", {"--help", "a.mid"}, 2, "", "tunewick: --help takes no file, not 'a.mid'"},
        Usage{"ArgumentAfterVersion", {"a.mid", "--version"}, 2, "", "tunewick: --version takes no file, not 'a.mid'"},
        Usage{"ValueForAFlag", {"--version=2"}, 2, "", "tunewick: option '--version' doesn't allow an argument"},
        Usage{"MissingValue",
              {"--export-web-audio", "a.mid", "a.mp3", "--jobs"},
              2,
              "",
              "tunewick: option '--jobs' requires an argument"},
        Usage{"NoJobs",
              {"--export-web-audio", "--jobs", "0", "a.mid", "a.mp3"},
              2,
              "",
              "tunewick: --jobs takes a whole number from 1 up, not '0'"},
        Usage{"UnknownFormat",
              {"--export-web-audio", "--format", "flac", "a.mid", "a"},
              2,
              "",
              "tunewick: --format takes mp3 or ogg, not 'flac'"},
        Usage{"FormatAgainstTheName",
              {"--export-web-audio", "--format", "ogg", "a.mid", "a.mp3"},
              2,
              "",
              "tunewick: a.mp3 asks for mp3, not the ogg of --format"},
        Usage{"ManyWithoutAFolderLast",
              {"--export-web-audio", "a.mid", "b.mid", "c.mp3"},
              2,
              "",
              "tunewick: to export many files, name an existing folder last, which c.mp3 is not"},
        Usage{"StandardOutputWithoutAFormat",
              {"--export-web-audio", "a.mid", "-"},
              2,
              "",
              "tunewick: writing to standard output (-) needs --format mp3 or --format ogg"},
        Usage{"StandardInputAmongMany",
              {"--export-web-audio", "a.mid", "-", "."},
              2,
              "",
              "tunewick: standard input (-) is exported alone, not as one of many inputs"}));

// The output has no extension, so --format settles two things: the format of the job and the
// ending added to the name, which makes song.ogg of song.
TEST_F(CommandLine, TheFormatOptionGivesAnOutputWithoutExtensionItsOwn)
{
    writeBytes("song.mid", soundfiles::midi(1));
    const Parsed run({QStringLiteral("--export-web-audio"), QStringLiteral("--format"), QStringLiteral("ogg"),
                      QStringLiteral("song.mid"), QStringLiteral("song")});
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.exported);
    EXPECT_EQ(run.exported->output, "song.ogg");
    EXPECT_EQ(run.exported->format, WebAudioFormat::OggVorbis);
}

// The capitals of SONG.MP3 check that the extension is recognised in either case and that the name
// itself is passed on unchanged.
TEST_F(CommandLine, ExportPassesTheFormatOfTheOutputsExtensionAndReportsProgress)
{
    writeBytes("song.mid", soundfiles::midi(1));
    for (const auto& [output, format] : std::map<QString, WebAudioFormat>{{"song.ogg", WebAudioFormat::OggVorbis},
                                                                          {"SONG.MP3", WebAudioFormat::Mp3}}) {
        const Parsed run({QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"), output});
        ASSERT_TRUE(run.request.exitCode);
        EXPECT_EQ(*run.request.exitCode, 0) << run.err.toStdString();
        ASSERT_TRUE(run.exported);
        EXPECT_EQ(run.exported->input, "song.mid");
        EXPECT_EQ(run.exported->output, output.toLocal8Bit());
        EXPECT_EQ(run.exported->format, format);
        // The fake exporter reports 0, 0.55 and 1, so 0.55 must be brought down to 50% rather than
        // shown as 55%. Comparing the whole of stderr also catches any extra line.
        EXPECT_EQ(run.err,
                  "tunewick: exporting, 0%\ntunewick: exporting, 50%\ntunewick: exporting, 100%\n"
                  "tunewick: wrote "
                      + output + '\n');
    }
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// Options to add to a plain export and the level that the job must then carry.
struct LevelCase {
    const char* name;
    QStringList options;
    ExportLevel level;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class ExportLevelOptions : public CommandLine, public testing::WithParamInterface<LevelCase> {};

TEST_P(ExportLevelOptions, ReachTheExport)
{
    writeBytes("song.mid", soundfiles::midi(1));
    // The options come after both file names here, so they must be recognised behind the files
    // too.
    const Parsed run(
        QStringList{QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"), QStringLiteral("song.mp3")}
        + GetParam().options);
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.exported);
    EXPECT_EQ(run.exported->level, GetParam().level);
}

// The empty braces of None are a default ExportLevel: without options the job must carry just
// that. The value is given both as a separate argument and joined with an equals sign. -6 is the
// end of the permitted range and must be accepted, where the usage table has -3 refused. The
// function at the end names the tests after their rows, so the row names have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, ExportLevelOptions,
    testing::Values(LevelCase{"None", {}, {}},
                    LevelCase{"Loudness", {"--loudness", "-23"}, {ExportLevel::Rule::Target, -23}},
                    LevelCase{"LoudnessAtTheLimit", {"--loudness=-6"}, {ExportLevel::Rule::Target, -6}},
                    LevelCase{"LoudnessInTenths", {"--loudness", "-18.5"}, {ExportLevel::Rule::Target, -18.5}},
                    LevelCase{"KeepLevel", {"--keep-level"}, {ExportLevel::Rule::Keep}}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// The fake exporter writes no file, so the script found here is the command line's own work,
// written after the exporter returned.
TEST_F(CommandLine, AnExportWritesTheSnippetsScriptBesideItLoopedOnlyWhenAsked)
{
    writeBytes("song.mid", soundfiles::midi(1));
    for (const bool loop : {false, true}) {
        QStringList arguments{QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"),
                              QStringLiteral("song.mp3")};
        // Position 1 is between --export-web-audio and the input, which shows that --loop does not
        // swallow song.mid as a value.
        if (loop)
            arguments.insert(1, QStringLiteral("--loop"));
        const Parsed run(arguments);
        ASSERT_TRUE(run.request.exitCode);
        EXPECT_EQ(*run.request.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(readBytes("song.mp3.js"), webAudioScript("song.mp3", loop)) << loop;
    }
    // Without this check the comparisons above would also pass if webAudioScript ignored its
    // second argument.
    EXPECT_NE(webAudioScript("song.mp3", false), webAudioScript("song.mp3", true));
}

// The error carries a line break, which must come out as a space so that the failure stays on one
// line.
TEST_F(CommandLine, AFailedExportIsOneLineAndNonZero)
{
    writeBytes("song.mid", soundfiles::midi(1));
    const Parsed run({QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"), QStringLiteral("song.ogg")},
                     "Cannot create file song.ogg\nbecause the disk is full");
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, 1);
    // Only the end is compared, because the exporter has reported 0 and 0.55 before it throws and
    // those lines stand first.
    EXPECT_TRUE(run.err.endsWith("tunewick: Cannot create file song.ogg because the disk is full\n"))
        << run.err.toStdString();
}

// The same option has two destinations: the job when exporting, and the start request when a
// window is to open. The run without it must leave the job's soundfont empty rather than fill one
// in.
TEST_F(CommandLine, TheSoundfontGoesWithTheExportAndTheWindow)
{
    writeBytes("song.mid", soundfiles::midi(1));
    writeBytes("bank.sf2", soundfiles::soundFontOutline(128));
    const Parsed exported({QStringLiteral("--soundfont"), QStringLiteral("bank.sf2"),
                           QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"),
                           QStringLiteral("song.ogg")});
    // exitCode is an optional, and one that is unset never equals 0, so this needs no check
    // beforehand.
    EXPECT_EQ(exported.request.exitCode, 0) << exported.err.toStdString();
    ASSERT_TRUE(exported.exported);
    EXPECT_EQ(exported.exported->soundFont, "bank.sf2");
    const Parsed plain({QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"), QStringLiteral("song.ogg")});
    ASSERT_TRUE(plain.exported);
    EXPECT_EQ(plain.exported->soundFont, "") << "the user's choice";
    const Parsed window({QStringLiteral("--soundfont"), QStringLiteral("bank.sf2"), QStringLiteral("song.mid")});
    EXPECT_FALSE(window.request.exitCode);
    EXPECT_EQ(window.request.soundFont.bytes(), "bank.sf2");
}

// song.mid exists but holds a MIDI file, so the refusal has to come from looking at its content,
// not from a missing file. Both the export and the window are tried, as either could start with a
// bad soundfont.
TEST_F(CommandLine, AFileThatIsNotASoundfontIsRefusedBeforeAnythingStarts)
{
    writeBytes("song.mid", soundfiles::midi(1));
    for (const QStringList& rest :
         {QStringList{"--export-web-audio", "song.mid", "song.ogg"}, QStringList{"song.mid"}}) {
        const Parsed run(QStringList{QStringLiteral("--soundfont"), QStringLiteral("song.mid")} + rest);
        EXPECT_EQ(run.request.exitCode, 1);
        EXPECT_EQ(run.err, "tunewick: song.mid is not a soundfont (an SF2 or SF3 file)\n");
        EXPECT_FALSE(run.exported);
    }
    // Without a value the option is a usage mistake, status 2, unlike the wrong file above with 1.
    // The hint at --help follows the message, hence startsWith.
    const Parsed missing({QStringLiteral("--soundfont")});
    EXPECT_EQ(missing.request.exitCode, 2);
    EXPECT_TRUE(missing.err.startsWith("tunewick: option '--soundfont' requires an argument"))
        << missing.err.toStdString();
}

// environment holds just the variables that are set; a name not in it counts as unset.
struct Session {
    const char* name;
    std::map<std::string, QByteArray> environment;
    bool graphical;
    friend void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }
};

class GraphicalSession : public testing::TestWithParam<Session> {};

// The lambda stands in for reading the real environment, so the result does not depend on where
// the tests run. An unset name gives a null QByteArray and EmptyDisplay an empty one, and both
// must count as no display.
TEST_P(GraphicalSession, IsJudgedFromTheEnvironment)
{
    const auto& environment = GetParam().environment;
    EXPECT_EQ(hasGraphicalSession([&](const char* name) {
                  const auto found = environment.find(name);
                  return found == environment.end() ? QByteArray() : found->second;
              }),
              GetParam().graphical);
}

// Without QT_QPA_PLATFORM either display variable is enough. With it, the platform named needs its
// own variable: xcb wants DISPLAY and wayland wants WAYLAND_DISPLAY, so the other one does not
// help. In a list divided by semicolons one usable platform is enough, here xcb through DISPLAY.
// offscreen and vnc need no display, and what follows the colon after vnc must not hide the
// platform's name.
INSTANTIATE_TEST_SUITE_P(
    Environments, GraphicalSession,
    testing::Values(Session{"Nothing", {}, false}, Session{"X11", {{"DISPLAY", ":0"}}, true},
                    Session{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                    Session{"EmptyDisplay", {{"DISPLAY", ""}}, false},
                    Session{"XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
                    Session{"WaylandWithoutSocket", {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, false},
                    Session{"FallbackList", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
                    Session{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
                    Session{"VncWithOptions", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true}));

// The program itself, started as a shell would start it.
struct Started {
    // The status the program returned, or -1 where it did not end by itself.
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts the program with a copy of the tests' environment, less the names in unset, and waits up
// to 20 seconds. It inherits the current folder, so relative names mean the same to the program as
// to the test.
Started startProgram(const QStringList& arguments, const QStringList& unset)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TUNEWICK_PROGRAM), arguments);
    process.waitForFinished(20000);
    // A program that crashed has no exit status of its own; -1 is a value that no test expects, so
    // it shows up as a failure.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// The variables a graphical session is judged by. QT_QPA_PLATFORM has to go too: set to offscreen,
// it would count as a session with no display at all.
const QStringList kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// With no display variable left, both answers must come without a window. The fresh folder makes
// sure that a preference file found at the end could only come from these two runs.
TEST(Program, HelpAndVersionNeedNoDisplayAndWriteNoPreferenceFile)
{
    const TempFolder folder;
    const Started help = startProgram({"--help"}, kNoDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--version"));
    const Started version = startProgram({"--version"}, kNoDisplay);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("tunewick 1.0\nCopyright (C) 2026 Pellmoor\n")) << version.out.toStdString();
    EXPECT_TRUE(help.out.endsWith("Tunewick home page: <https://www.pellmoor.example/>\n")) << help.out.toStdString();
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// What OpenMP itself took as it was loaded, not what the environment says later: libgomp tells
// its spin count when asked to show its settings, and spins for none when it waits passively.
struct WaitPolicyCase {
    const char* name;
    const char* given; // null: not set
    // Whether the spin count must differ from 0.
    bool spins;
    friend void PrintTo(const WaitPolicyCase& c, std::ostream* os) { *os << c.name; }
};

class OpenMpWaitPolicy : public testing::TestWithParam<WaitPolicyCase> {};

// Starts the program with --version, a run that ends by itself, and reads the settings libgomp
// prints on stderr when OMP_DISPLAY_ENV asks for them.
TEST_P(OpenMpWaitPolicy, IsPassiveFromTheStartUnlessTheUserChose)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A policy set where the tests run would count as the user's choice and hide what the program
    // does by itself.
    environment.remove(QStringLiteral("OMP_WAIT_POLICY"));
    if (GetParam().given)
        environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(GetParam().given));
    environment.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("verbose"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TUNEWICK_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray err = process.readAllStandardError();
    // The last report counts, should there be more than one.
    const qsizetype at = err.lastIndexOf("GOMP_SPINCOUNT = '");
    ASSERT_GE(at, 0) << err.toStdString();
    // 18 is the length of the text searched for, opening quote included, so count is what stands
    // between the quotes: 0 for GOMP_SPINCOUNT = '0'.
    const QByteArray count = err.mid(at + 18, err.indexOf('\'', at + 18) - at - 18);
    EXPECT_EQ(count != "0", GetParam().spins) << count.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("tunewick ")) << "and the program ran as asked";
}

// An empty value names no policy, so it must end up passive just like an unset one. active is the
// one choice here that differs from the program's own and so shows that a user's setting survives.
INSTANTIATE_TEST_SUITE_P(Environments, OpenMpWaitPolicy,
                         testing::Values(WaitPolicyCase{"Unset", nullptr, false}, WaitPolicyCase{"Empty", "", false},
                                         WaitPolicyCase{"Passive", "passive", false},
                                         WaitPolicyCase{"Active", "active", true}));

// The whole of stderr is compared, so a message from Qt about a missing platform would fail this
// too: the check has to come before Qt tries to open a display.
TEST(Program, WithoutADisplaySaysSoInOneLineAndExitsWithOne)
{
    const TempFolder folder;
    const Started started = startProgram({}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, "tunewick: needs a graphical session (no X11 or Wayland display found)\n");
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// The same message as in the usage table, here from the real program. The output's name must not
// appear either, not even as an empty file.
TEST(Program, ExportOfAMissingFileFailsInOneLineWithoutADisplay)
{
    const TempFolder folder;
    const Started started = startProgram({"--export-web-audio", "gone.mid", "gone.ogg"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, "tunewick: Cannot open gone.mid: it does not exist\n");
    EXPECT_FALSE(std::filesystem::exists("gone.ogg"));
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// A MIDI file that strikes no note: silence is no sound for a page, and nothing is written.
TEST(Program, ExportOfASilentFileFailsAndWritesNothing)
{
    const TempFolder folder;
    QFile midi(QStringLiteral("still.mid"));
    ASSERT_TRUE(midi.open(QIODevice::WriteOnly));
    midi.write(QByteArray::fromHex("4D546864000000060000000100604D54726B0000001000C01300B0077F8300B0074000FF2F00"));
    // Closed before the start, so that the buffered bytes have reached the file the program reads.
    midi.close();
    const Started started = startProgram({"--export-web-audio", "still.mid", "still.ogg"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    // The expected text begins with a line break, so some line must come before it: the silence is
    // reported after the export has begun to tell its progress, and on a line of its own.
    EXPECT_TRUE(started.err.endsWith("\ntunewick: still.mid has no sound to export\n")) << started.err.toStdString();
    EXPECT_FALSE(std::filesystem::exists("still.ogg"));
}

// A text file with the right ending: the content decides, not the name. The tune itself is fine,
// so nothing but the soundfont can be the cause of the failure.
TEST(Program, ASoundfontThatIsNotOneIsRefusedByNameAndNothingIsWritten)
{
    const TempFolder folder;
    writeBytes("tune.mid", soundfiles::midi(1));
    writeBytes("notes.sf2", "just some notes");
    const Started started
        = startProgram({"--soundfont", "notes.sf2", "--export-web-audio", "tune.mid", "tune.mp3"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, "tunewick: notes.sf2 is not a soundfont (an SF2 or SF3 file)\n");
    EXPECT_FALSE(std::filesystem::exists("tune.mp3"));
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

// The export renders with the soundfont named, and without one with the best installed.
TEST(Program, TheExportRendersWithTheSoundfontNamed)
{
    // The test relies on the order of this list: the first is the one used when none is named.
    const std::vector<SoundFontFile> installed = installedSoundFonts(soundFontFolders());
    // With a single soundfont the first and the last would be the same file, and the final
    // comparison could not hold.
    if (installed.size() < 2)
        GTEST_SKIP() << "needs two General MIDI soundfonts installed";
    const TempFolder folder;
    writeBytes("tune.mid", soundfiles::midiTune(1));
    const QString best = QFile::decodeName(installed.front().path.bytes());
    const QString other = QFile::decodeName(installed.back().path.bytes());
    for (const auto& [output, arguments] : std::map<QString, QStringList>{{"default.mp3", {}},
                                                                          {"best.mp3", {"--soundfont", best}},
                                                                          {"other.mp3", {"--soundfont", other}}}) {
        const Started started
            = startProgram(arguments + QStringList{"--export-web-audio", "tune.mid", output}, kNoDisplay);
        // Ends the test at the first failure, as comparing outputs that were not written would
        // tell nothing.
        ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    }
    // Equal bytes show that the first installed soundfont is the default, and also that the same
    // input gives the same file each time, without which the difference checked next would prove
    // nothing.
    EXPECT_EQ(readBytes("default.mp3"), readBytes("best.mp3"));
    EXPECT_NE(readBytes("default.mp3"), readBytes("other.mp3"));
}

// No TempFolder is needed, as the option is refused before any file comes into play.
TEST(Program, AnUnknownOptionIsOneLineAndWhereToReadMore)
{
    const Started started = startProgram({"--frobnicate"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 2);
    EXPECT_EQ(started.err,
              "tunewick: unrecognized option '--frobnicate'\nTry 'tunewick --help' for more information.\n");
}

// The second spelling differs as text but leads to the same file, so comparing names would not be
// enough.
TEST(Program, AnExportOntoItsOwnInputIsRefusedHoweverItIsSpelled)
{
    const TempFolder folder;
    // Four bytes are no playable sound, so the refusal must come before the input is decoded.
    writeBytes("in.ogg", "OggS");
    // The system resolves ./sub/../in.ogg step by step, so sub has to exist for that path to reach
    // the file.
    std::filesystem::create_directory("sub");
    for (const char* output : {"in.ogg", "./sub/../in.ogg"}) {
        const Started started = startProgram({"--export-web-audio", "in.ogg", output}, kNoDisplay);
        EXPECT_EQ(started.exitCode, 1) << output;
        EXPECT_EQ(started.err, QByteArray("tunewick: Cannot export ") + output + " onto itself\n");
    }
    EXPECT_EQ(readBytes("in.ogg"), "OggS");
}

// The program with arguments of any bytes, as a shell passes them.
Started startWithBytes(const std::vector<const char*>& arguments)
{
    // Takes the arguments as char pointers; a QStringList as in startProgram would be encoded on
    // the way and could not hold a lone byte such as 0xE9.
    StartedProgram program(TUNEWICK_PROGRAM, arguments);
    const int status = program.readToEndAndWait();
    // status is the raw value from waiting, so it has to be taken apart; a death by signal gives
    // -1, as in startProgram. out stays empty, and tests look at err.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, program.told()};
}

// The lone byte 0xE9 is not UTF-8. The files must keep it in their names, while messages show it
// as é, in UTF-8 the bytes C3 A9. In the literals the dot ends the escape; a letter from a to f or
// a digit right after it would be read as part of it.
TEST(Program, ANameThatIsNotUtf8IsExportedByItsOwnBytes)
{
    const TempFolder folder;
    writeBytes("caf\xE9.wav", soundfiles::wave(0.5));
    const Started exported = startWithBytes({"--export-web-audio", "caf\xE9.wav", "caf\xE9.mp3"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.err.endsWith("tunewick: wrote caf\xC3\xA9.mp3\n")) << exported.err.toStdString();
    // Looks the output up by its raw byte, so a file written under the UTF-8 name would not be
    // found. The size is a rough floor that an empty or broken-off file would miss.
    EXPECT_GT(std::filesystem::file_size("caf\xE9.mp3"), 1000U);
    const Started missing = startWithBytes({"--export-web-audio", "gone\xE9.wav", "gone.mp3"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "tunewick: Cannot open gone\xC3\xA9.wav: it does not exist\n");
}

// carryPath turns 0xE9 into U+DCE9, the form in which such an argument reaches runCommandLine, and
// the byte must be back in the full path.
TEST_F(CommandLine, ASoundFileNameThatIsNotUtf8KeepsItsBytes)
{
    const Parsed run({carryPath("caf\xE9.wav")});
    EXPECT_FALSE(run.request.exitCode);
    EXPECT_EQ(run.request.soundFile.bytes(), folder.file("caf\xE9.wav"));
}

// The program exporting a long MIDI file from the command line, stopped by a real signal once it
// has begun: it ends the way the signal asks, leaving the old output and nothing else.
class KilledExport : public testing::TestWithParam<int> {};

TEST_P(KilledExport, LeavesTheOldOutputAndNothingElse)
{
    const TempFolder folder;
    // A tune long enough for the export to be still under way when the signal arrives.
    writeBytes("long.mid", soundfiles::midiTune(240));
    writeBytes("out.mp3", "the old file");
    StartedProgram program(TUNEWICK_PROGRAM, {"--export-web-audio", "long.mid", "out.mp3"});
    // Killed once it reports progress beyond the start: its output file is open by then.
    ASSERT_TRUE(program.readUntil("exporting, 10%")) << program.told().toStdString();
    ::kill(program.pid(), GetParam());
    const int status = program.readToEndAndWait();
    const QByteArray& told = program.told();
    // The signal itself must have ended the program. Exiting with 128 plus its number looks the
    // same in a shell but is a normal exit, and would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << ": " << told.toStdString();
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(readBytes("out.mp3"), "the old file");
    // Lists the whole folder, so a temporary file left behind shows up by its name. On SIGKILL no
    // code of the program gets to clean up, so the unfinished output must not have a name in the
    // folder even while it is being written.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"long.mid", "out.mp3"}));
    // SIGKILL cannot be caught, so that run has no chance to say what became of the output.
    if (GetParam() != SIGKILL) {
        EXPECT_TRUE(told.endsWith("; out.mp3 is as it was\n")) << told.toStdString();
    }
}

// sigabbrev_np gives the short name of a signal, INT for SIGINT, so a failing test names its
// signal and not a number.
INSTANTIATE_TEST_SUITE_P(Signals, KilledExport, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A file named on the command line opens once the window is up, as Open would open it.
TEST(StartFile, OpensAfterTheStartupFill)
{
    // Qt and SDL read these while starting up, so they are set before Application is built; the
    // test then needs neither a display nor a sound device.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const TempFolder folder;
    writeBytes(folder.file("song.mid"), soundfiles::midi(1));
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    Application application(argc, argv);
    // Only arranges for the file to be opened: the title checked next is still that of an empty
    // window, and the opening happens once run() is processing events.
    openWhenShown(application.mainWindow(), FilePath(folder.file("song.mid")));
    EXPECT_EQ(application.mainWindow().windowTitle(), " Tunewick - Pellmoor") << "not before the loop runs";
    QString title;
    QByteArray snippet;
    // Runs inside the event loop, 50 ms in, when the file should be open. Title and snippet are
    // copied out while the window is still up, and closing it then lets run() return. The lambda
    // refers to locals of the test, which outlive the loop.
    QTimer::singleShot(50, [&] {
        title = application.mainWindow().windowTitle();
        snippet = application.mainWindow().snippet().compose();
        application.mainWindow().close();
    });
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(title, "Tunewick - song.mid");
    EXPECT_EQ(snippet, R"(<bgsound src="song.mid" loop="1">)");
}

} // namespace

} // namespace tunewick
