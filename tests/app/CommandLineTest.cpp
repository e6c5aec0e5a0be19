#include "CommandLine.h"
#include "Application.h"
#include "MPUnit.h"

#include "SoundFiles.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace tunewick {

namespace {

struct Export {
    QByteArray input;
    QByteArray output;
    WebAudioFormat format;
};

// Runs the command line in-process with an exporter that records its call and reports
// progress, or throws the error it was given.
struct Parsed {
    explicit Parsed(const QStringList& arguments, const char* exportError = nullptr)
    {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const WebAudioExporter exporter = [this, exportError](const QByteArray& in, const QByteArray& output,
                                                              WebAudioFormat format, const ExportProgress& progress) {
            exported = Export{in, output, format};
            progress(0.0);
            progress(0.55);
            if (exportError)
                throw Error(exportError);
            progress(1.0);
        };
        request = runCommandLine(QStringList{QStringLiteral("tunewick")} + arguments, exporter, outStream, errStream);
    }

    StartRequest request;
    QString out;
    QString err;
    std::optional<Export> exported;
};

class CommandLine : public testing::Test {
protected:
    TempFolder folder;
    // Texts come from the application's name and arguments.
    int argc = 1;
    char name[9] = "tunewick";
    char* argv[2] = {name, nullptr};
    QCoreApplication core{argc, argv};
};

TEST_F(CommandLine, NoArgumentsStartsTheWindowAsUsual)
{
    const Parsed run({});
    EXPECT_FALSE(run.request.exitCode);
    EXPECT_TRUE(run.request.soundFile.isEmpty());
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(CommandLine, AFileIsOpenedByItsFullPath)
{
    const Parsed run({QStringLiteral("song.mid")});
    EXPECT_FALSE(run.request.exitCode);
    EXPECT_EQ(run.request.soundFile, QString::fromLocal8Bit(folder.file("song.mid")));
}

struct Usage {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* out; // contained in what is printed on stdout
    const char* err; // the one line on stderr, or "" for none
    friend void PrintTo(const Usage& u, std::ostream* os) { *os << u.name; }
};

class CommandLineUsage : public CommandLine, public testing::WithParamInterface<Usage> {};

TEST_P(CommandLineUsage, PrintsItsTextAndExits)
{
    const Usage& u = GetParam();
    const Parsed run(u.arguments);
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, u.exitCode);
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(u.out))) << run.out.toStdString();
    if (*u.err == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.err, QString::fromUtf8(u.err) + '\n');
    }
    EXPECT_FALSE(run.exported);
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineUsage,
    testing::Values(
        Usage{"Help", {"--help"}, 0, "Usage: tunewick [options] [file | --export-web-audio <in> <out>]", ""},
        Usage{"HelpShort", {"-h"}, 0, "--export-web-audio", ""},
        Usage{"Version", {"--version"}, 0, "tunewick 1.0\n", ""},
        Usage{"UnknownOption", {"--frobnicate"}, 2, "", "tunewick: Unknown option 'frobnicate'."},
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
        Usage{"ExportAMissingFile",
              {"--export-web-audio", "gone.mid", "gone.ogg"},
              1,
              "",
              "tunewick: Cannot open file gone.mid"}));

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
        EXPECT_EQ(run.err,
                  "tunewick: exporting, 0%\ntunewick: exporting, 50%\ntunewick: exporting, 100%\n"
                  "tunewick: wrote "
                      + output + '\n');
    }
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

TEST_F(CommandLine, AFailedExportIsOneLineAndNonZero)
{
    writeBytes("song.mid", soundfiles::midi(1));
    const Parsed run({QStringLiteral("--export-web-audio"), QStringLiteral("song.mid"), QStringLiteral("song.ogg")},
                     "Cannot create file song.ogg\nbecause the disk is full");
    ASSERT_TRUE(run.request.exitCode);
    EXPECT_EQ(*run.request.exitCode, 1);
    EXPECT_TRUE(run.err.endsWith("tunewick: Cannot create file song.ogg because the disk is full\n"))
        << run.err.toStdString();
}

struct Session {
    const char* name;
    std::map<std::string, QByteArray> environment;
    bool graphical;
    friend void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }
};

class GraphicalSession : public testing::TestWithParam<Session> {};

TEST_P(GraphicalSession, IsJudgedFromTheEnvironment)
{
    const auto& environment = GetParam().environment;
    EXPECT_EQ(hasGraphicalSession([&](const char* name) {
                  const auto found = environment.find(name);
                  return found == environment.end() ? QByteArray() : found->second;
              }),
              GetParam().graphical);
}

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
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Started startProgram(const QStringList& arguments, const QStringList& unset)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TUNEWICK_PROGRAM), arguments);
    process.waitForFinished(20000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

const QStringList kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

TEST(Program, HelpAndVersionNeedNoDisplayAndWriteNoPreferenceFile)
{
    const TempFolder folder;
    const Started help = startProgram({"--help"}, kNoDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--version"));
    const Started version = startProgram({"--version"}, kNoDisplay);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tunewick 1.0\n");
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndExitsWithOne)
{
    const TempFolder folder;
    const Started started = startProgram({}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, "tunewick: needs a graphical session (no X11 or Wayland display found)\n");
    EXPECT_FALSE(std::filesystem::exists("twpref.dat"));
}

TEST(Program, ExportOfAMissingFileFailsInOneLineWithoutADisplay)
{
    const TempFolder folder;
    const Started started = startProgram({"--export-web-audio", "gone.mid", "gone.ogg"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, "tunewick: Cannot open file gone.mid\n");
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
    midi.close();
    const Started started = startProgram({"--export-web-audio", "still.mid", "still.ogg"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_TRUE(started.err.endsWith("\ntunewick: still.mid has no sound to export\n")) << started.err.toStdString();
    EXPECT_FALSE(std::filesystem::exists("still.ogg"));
}

TEST(Program, AnUnknownOptionIsOneLineAndNonZero)
{
    const Started started = startProgram({"--frobnicate"}, kNoDisplay);
    EXPECT_EQ(started.exitCode, 2);
    EXPECT_EQ(started.err.count('\n'), 1);
}

// A file named on the command line opens once the window is up, as Open would open it.
TEST(StartFile, OpensAfterTheStartupFill)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const TempFolder folder;
    writeBytes(folder.file("song.mid"), soundfiles::midi(1));
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    Application application(argc, argv);
    openWhenShown(application.playForm(), QString::fromLocal8Bit(folder.file("song.mid")));
    EXPECT_EQ(application.playForm().windowTitle(), " Tunewick - Pellmoor") << "not before the loop runs";
    QString title;
    QByteArray snippet;
    QTimer::singleShot(50, [&] {
        title = application.playForm().windowTitle();
        snippet = application.playForm().snippet().compose();
        application.playForm().close();
    });
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(title, "Tunewick - song.mid");
    EXPECT_EQ(snippet, R"(<bgsound src="song.mid" loop="1">)");
}

} // namespace

} // namespace tunewick
