// The program's export from the command line as scripts use it: many files into a folder, the
// GNU conventions for options and errors, and "-" for standard input and output.
#include "app/CommandLine.h"
#include "core/Snippet.h"
#include "tests/app/StartedProgram.h"

#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

struct Finished {
    // It is -1 when a crash or a signal ended the program, so that no test takes this for an exit
    // code of 0 or 1.
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// The program as a shell starts it, without a display; stdin gets input, stdout goes to
// stdoutFile when one is named. Temporary files go to the folder "tmp" of the current one.
Finished runProgram(const QStringList& arguments, const QByteArray& input = {}, const QString& stdoutFile = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed from the inherited environment, or the program could reach the display of whoever
    // runs the tests and pass only there.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // An existing folder is no error here, so one test can run the program twice. Tests that look
    // into tmp afterwards rely on it having been made.
    fs::create_directories("tmp");
    environment.insert(QStringLiteral("TMPDIR"), QDir::currentPath() + QStringLiteral("/tmp"));
    process.setProcessEnvironment(environment);
    // With a file named here nothing comes through the pipe, and out stays empty in the result.
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(QStringLiteral(TUNEWICK_PROGRAM), arguments);
    process.write(input);
    // Closed even when there is no input, because a program reading "-" goes on until its input
    // ends. QProcess still sends what was written before.
    process.closeWriteChannel();
    process.waitForFinished(40000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Bare names, folders included, without going into them. The set makes the unspecified order of a
// directory walk irrelevant. A missing folder throws, so folder has to exist.
std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Drops the order and any repeats, so exports that end in a different order each run still compare
// equal. The newline at the end would otherwise leave an empty last piece.
std::set<QByteArray> linesOf(const QByteArray& text)
{
    std::set<QByteArray> lines;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            lines.insert(line);
    return lines;
}

// Either an ID3 tag or the sync of an MPEG frame, eleven set bits: the whole first byte and the
// top three bits of the second. FF FB passes, since FB & E0 is E0; FF 1F does not, since 1F & E0
// is 0. The size check keeps bytes[1] within the array.
bool isMp3(const QByteArray& bytes)
{
    return bytes.startsWith("ID3") || (bytes.size() > 1 && uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0);
}

TEST(ManyExports, EachInputGoesIntoTheFolderAndAFailedOneIsNamedWhileTheOthersGoOn)
{
    const TempFolder folder;
    fs::create_directories("in/sub");
    fs::create_directory("out");
    writeBytes("in/one.mid", soundfiles::midi(0.5));
    // Two dots and a subfolder: only the last ending is replaced and the folder is dropped, so
    // this becomes out/two.song.mp3.
    writeBytes("in/sub/two.song.mid", soundfiles::midi(0.5));
    writeBytes("three.wav", soundfiles::wave(0.5));
    const Finished run = runProgram({"--export-web-audio", "--jobs", "2", "in/one.mid", "gone.mid",
                                     "in/sub/two.song.mid", "in", "three.wav", "out"});
    // Three of the five inputs are written, and the exit code is still 1, so a script can tell
    // that the batch is not whole.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // One line each, in the order they end, and a count at the end.
    EXPECT_EQ(linesOf(run.err),
              (std::set<QByteArray>{"tunewick: wrote out/one.mp3", "tunewick: gone.mid not exported: it does not exist",
                                    "tunewick: wrote out/two.song.mp3", "tunewick: in not exported: it is a folder",
                                    "tunewick: wrote out/three.mp3", "tunewick: 2 of 5 files not exported"}));
    // The set above says nothing of order, so the raw text has to show that the count comes last.
    EXPECT_TRUE(run.err.endsWith("tunewick: 2 of 5 files not exported\n")) << run.err.toStdString();
    // Each with the snippet's script beside it.
    EXPECT_EQ(filesIn("out"),
              (std::set<std::string>{"one.mp3", "one.mp3.js", "two.song.mp3", "two.song.mp3.js", "three.mp3",
                                     "three.mp3.js"}));
    EXPECT_TRUE(isMp3(readBytes("out/two.song.mp3")));
    EXPECT_TRUE(filesIn("tmp").empty());
    // Exports side by side in one process sound as one alone does, to the byte.
    EXPECT_EQ(runProgram({"--export-web-audio", "in/one.mid", "one.mp3"}).exitCode, 0);
    EXPECT_EQ(readBytes("out/one.mp3"), readBytes("one.mp3"));
}

TEST(ManyExports, AllWrittenIsExitZeroAndTheFormatOptionChoosesTheExtension)
{
    const TempFolder folder;
    fs::create_directory("out");
    writeBytes("a.mid", soundfiles::midi(0.5));
    writeBytes("b.wav", soundfiles::wave(0.5));
    // A folder named with its slash, and the format in capitals.
    const Finished run = runProgram({"--export-web-audio", "--format=OGG", "a.mid", "b.wav", "out/"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // These two lines are all there is: without a failure no count follows. The slash in "out/" is
    // not doubled in the paths told.
    EXPECT_EQ(linesOf(run.err), (std::set<QByteArray>{"tunewick: wrote out/a.ogg", "tunewick: wrote out/b.ogg"}));
    EXPECT_TRUE(readBytes("out/a.ogg").startsWith("OggS"));
    EXPECT_TRUE(readBytes("out/b.ogg").startsWith("OggS"));
}

// --jobs N runs N exports at once and never more: each export waits, a while at most, until
// as many as may run together are running or all have started.
class ExportsAtOnce : public testing::TestWithParam<int> {
protected:
    // QCoreApplication refers to argc and argv for as long as it lives, so they are members
    // declared before core. The name takes nine chars, eight letters and the closing zero.
    int argc = 1;
    char name[9] = "tunewick";
    char* argv[2] = {name, nullptr};
    QCoreApplication core{argc, argv};
};

TEST_P(ExportsAtOnce, AreAsManyAsTheJobsOption)
{
    const int jobs = GetParam();
    const TempFolder folder;
    fs::create_directory("out");
    // The list starts with the program's name, as argv does; the folder for the output goes last,
    // after the inputs.
    QStringList arguments{"tunewick", "--export-web-audio", "--jobs", QString::number(jobs)};
    std::set<QByteArray> expected;
    for (int i = 0; i < 6; ++i) {
        const QByteArray input = "song" + QByteArray::number(i) + ".mid";
        writeBytes(input, soundfiles::midi(0.5));
        arguments << QString::fromLatin1(input);
        expected.insert("out/song" + QByteArray::number(i) + ".mp3");
    }
    arguments << "out";
    std::mutex mutex;
    std::condition_variable changed;
    // The exports run at the same time and share these counters and written, so they touch them
    // only while holding mutex.
    int running = 0;
    int started = 0;
    int most = 0;
    std::set<QByteArray> written;
    const CommandLineExporter exporter
        = [&](const WebAudioExport& job, const ExportOptions& /*options*/, const ExportProgress& /*progress*/) {
              std::unique_lock lock(mutex);
              // Counts this export before taking the maximum. With 3 jobs the first three wait
              // until running is 3, so most reaches 3, and a fourth beside them would make it 4.
              // wait_for lets go of the mutex meanwhile, so others can come in. If too few ever
              // run together, its five seconds pass and most stays below jobs.
              most = std::max(most, ++running);
              ++started;
              changed.notify_all();
              // The last ones need not wait for company that will not come.
              changed.wait_for(lock, std::chrono::seconds(5), [&] { return running >= jobs || started == 6; });
              written.insert(job.output().bytes());
              --running;
          };
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const StartRequest request = runCommandLine(arguments, exporter, outStream, errStream);
    ASSERT_TRUE(request.exitCode);
    EXPECT_EQ(*request.exitCode, 0) << err.toStdString();
    // Equality checks both sides: fewer means the exports were not run together, more means the
    // limit did not hold.
    EXPECT_EQ(most, jobs);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(err.count(QStringLiteral("tunewick: wrote out/song")), 6) << err.toStdString();
}

// Both values are below the six inputs, so there are more exports ready to start than the limit
// allows.
INSTANTIATE_TEST_SUITE_P(Jobs, ExportsAtOnce, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Jobs" + std::to_string(info.param); });

// The tests call runCommandLine in their own process, so the application object has to be built
// here, on members that outlive it.
class BatchOptions : public testing::Test {
protected:
    int argc = 1;
    char name[9] = "tunewick";
    char* argv[2] = {name, nullptr};
    QCoreApplication core{argc, argv};
};

// The options that shape the sound are read once and hold for every input of a batch.
TEST_F(BatchOptions, HoldForEveryInput)
{
    const TempFolder folder;
    fs::create_directory("out");
    // The -20 starts with a dash and still has to be read as the value of --loudness, not as
    // another option.
    QStringList arguments{"tunewick", "--export-web-audio", "--loudness", "-20", "--loop", "--jobs", "2"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray input = "song" + QByteArray::number(i) + ".mid";
        writeBytes(input, soundfiles::midi(0.5));
        arguments << QString::fromLatin1(input);
    }
    arguments << "out";
    std::mutex mutex;
    std::vector<ExportLevel> levels;
    const CommandLineExporter exporter
        = [&](const WebAudioExport& job, const ExportOptions& /*options*/, const ExportProgress& /*progress*/) {
              // With two jobs this may be called from two threads at once, and push_back on a
              // shared vector needs the lock.
              const std::lock_guard lock(mutex);
              levels.push_back(job.level());
          };
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const StartRequest request = runCommandLine(arguments, exporter, outStream, errStream);
    ASSERT_TRUE(request.exitCode);
    EXPECT_EQ(*request.exitCode, 0) << err.toStdString();
    const ExportLevel expected{ExportLevel::Rule::Target, -20};
    // All four entries are equal, so the order of the calls does not matter, while a missing or
    // extra call changes the length.
    EXPECT_EQ(levels, std::vector<ExportLevel>(4, expected));
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "song" + QByteArray::number(i) + ".mp3";
        // The exporter above writes no file, so the script comes from runCommandLine itself. Each
        // one names its own song, so a script shared by the batch would not match.
        EXPECT_EQ(readBytes("out/" + name + ".js"), webAudioScript(name, true)) << name.constData();
    }
}

// The export's own rules hold for each input: never onto the input, however it is spelled.
TEST(ManyExports, AnInputThatWouldBeItsOwnOutputIsRefusedAndTheOthersGoOn)
{
    const TempFolder folder;
    fs::create_directory("out");
    // Already has the place and name its own export would get. The argument spells it
    // "./out/song.mp3", so comparing the two paths as plain text would not notice.
    writeBytes("out/song.mp3", "not touched");
    writeBytes("tone.wav", soundfiles::wave(0.5));
    const Finished run = runProgram({"--export-web-audio", "./out/song.mp3", "tone.wav", "out"});
    EXPECT_EQ(run.exitCode, 1);
    // Both spellings appear: first the input as it was given, then the path without "./" in the
    // reason.
    EXPECT_TRUE(run.err.contains("tunewick: ./out/song.mp3 not exported: Cannot export out/song.mp3 onto itself\n"))
        << run.err.toStdString();
    EXPECT_EQ(readBytes("out/song.mp3"), "not touched");
    EXPECT_TRUE(isMp3(readBytes("out/tone.mp3")));
}

TEST(ManyExports, TwoInputsOfOneNameAreRefusedBeforeAnythingStarts)
{
    const TempFolder folder;
    fs::create_directories("a");
    fs::create_directories("b");
    fs::create_directory("out");
    writeBytes("first.mid", soundfiles::midi(0.5));
    writeBytes("a/song.mid", soundfiles::midi(0.5));
    writeBytes("b/song.wav", soundfiles::wave(0.5));
    // Both song files lead to out/song.mp3, since neither folder nor ending is kept. first.mid
    // clashes with nothing and comes first, so an empty out shows that the names of the whole
    // batch are compared before any export starts.
    const Finished run = runProgram({"--export-web-audio", "first.mid", "a/song.mid", "b/song.wav", "out"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "tunewick: a/song.mid and b/song.wav would both be exported to out/song.mp3\n"
              "tunewick: nothing was exported\n");
    EXPECT_TRUE(filesIn("out").empty());
}

// Stopped by a real signal while two exports run: both are cancelled, neither leaves a file,
// and the program ends the way the signal asks.
class KilledManyExports : public testing::TestWithParam<int> {};

// The new files the program has open in folder: exports under way.
int exportsUnderWay(pid_t program, const fs::path& folder)
{
    int count = 0;
    std::error_code error;
    // The links under /proc hold absolute paths. The slash at the end keeps a neighbour such as
    // out2 from being counted.
    const std::string prefix = fs::absolute(folder).string() + "/";
    // With the error code given, a program that is already gone yields an empty walk, and a link
    // whose file has just been closed reads as an empty path, which counts as nothing.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program) + "/fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // Unnamed, or hidden where the file system has no unnamed files.
        count += int(target.starts_with(prefix)
                     && (target.ends_with(" (deleted)") || target.starts_with(prefix + ".tunewick-")));
    }
    return count;
}

TEST_P(KilledManyExports, CancelsEveryExportAndLeavesNothing)
{
    const TempFolder folder;
    fs::create_directory("out");
    for (const char* name : {"a.mid", "b.mid", "c.mid"})
        writeBytes(name, soundfiles::midiTune(240));
    // Three inputs for two jobs: when the signal comes the third has not had its turn, and it must
    // not leave a file either.
    StartedProgram program(TUNEWICK_PROGRAM, {"--export-web-audio", "--jobs", "2", "a.mid", "b.mid", "c.mid", "out"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A signal sent too soon would find no export under way, so this waits for two open files.
    // After 20 seconds it gives up and the check below fails.
    while (exportsUnderWay(program.pid(), "out") < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(exportsUnderWay(program.pid(), "out"), 2);
    ::kill(program.pid(), GetParam());
    const int status = program.readToEndAndWait();
    const QByteArray& told = program.told();
    // True only when a signal ended the process. A program that caught SIGINT and then called
    // exit(130) would fail here, and a calling shell can see that difference too.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << ": " << told.toStdString();
    EXPECT_EQ(WTERMSIG(status), GetParam());
    // The whole output is compared, so no line about a single export may come before it. For
    // SIGINT strsignal gives "Interrupt".
    EXPECT_EQ(told,
              QByteArray("tunewick: stopped by ") + strsignal(GetParam())
                  + "; the exports under way left nothing behind\n");
    EXPECT_TRUE(filesIn("out").empty());
}

// sigabbrev_np is a GNU extension that gives INT, TERM and HUP, plain letters as a test name
// needs.
INSTANTIATE_TEST_SUITE_P(Signals, KilledManyExports, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// What cannot be exported says why in words that are true.
TEST(ExportErrors, AFolderAMissingFileAndAFolderThatTakesNoFilesAreToldApart)
{
    const TempFolder folder;
    fs::create_directory("box");
    writeBytes("tone.wav", soundfiles::wave(0.5));
    // The input and output of one export, and how its error output has to end. /proc takes no new
    // files even from root, so the last case does not depend on who runs the tests.
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"box", "box.mp3"}, "tunewick: Cannot open box: it is a folder\n"},
        {{"gone.wav", "gone.mp3"}, "tunewick: Cannot open gone.wav: it does not exist\n"},
        {{"tone.wav", "/proc/tone.mp3"}, "tunewick: Cannot write /proc/tone.mp3: the folder /proc cannot take files\n"},
    };
    for (const auto& [files, message] : cases) {
        const Finished run = runProgram(QStringList{"--export-web-audio"} + files);
        EXPECT_EQ(run.exitCode, 1) << files.join(' ').toStdString();
        EXPECT_TRUE(run.err.endsWith(message)) << run.err.toStdString();
    }
}

// Help and the version are output a script reads: one that cannot be written is a failure.
TEST(FullDevice, HelpAndVersionThatCannotBeWrittenExitNonZeroWithAMessage)
{
    // On Linux each write to this device fails with "No space left on device", which stands for a
    // full disk without filling one.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const TempFolder folder;
    for (const char* option : {"--help", "--version"}) {
        const Finished run = runProgram({option}, {}, QStringLiteral("/dev/full"));
        // Buffered text may fail only when it is flushed, so the program has to know the outcome
        // of that before it settles its exit code.
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_EQ(run.err, "tunewick: write error: No space left on device\n") << option;
    }
}

TEST(StandardStreams, AWaveOnStandardInputBecomesAnMp3OnStandardOutput)
{
    const TempFolder folder;
    // A dash has no ending to tell the format by, so the option names it.
    const Finished run = runProgram({"--export-web-audio", "--format", "mp3", "-", "-"}, soundfiles::wave(0.5));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Sound and messages have to stay on separate streams: a message ahead of the sound would
    // spoil these first bytes.
    EXPECT_TRUE(isMp3(run.out));
    // isMp3 looks only at the start, so the size has to show that more than a header came out.
    EXPECT_GT(run.out.size(), 1000);
    EXPECT_TRUE(run.err.endsWith("tunewick: wrote standard output\n")) << run.err.toStdString();
    EXPECT_TRUE(filesIn("tmp").empty());
}

TEST(StandardStreams, AMidiFileOnStandardInputIsExportedToAFile)
{
    const TempFolder folder;
    // The format comes from the ending of song.ogg, but the input has no name, so only its bytes
    // can show that it is MIDI.
    const Finished run = runProgram({"--export-web-audio", "-", "song.ogg"}, soundfiles::midi(0.5));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(readBytes("song.ogg").startsWith("OggS"));
    EXPECT_TRUE(filesIn("tmp").empty());
}

TEST(StandardStreams, WhatIsNoSoundIsToldAsStandardInput)
{
    const TempFolder folder;
    const Finished run = runProgram({"--export-web-audio", "-", "out.mp3"}, "not a sound");
    EXPECT_EQ(run.exitCode, 1);
    // The user gave a dash, so the message has to say standard input and not the path of some
    // temporary file.
    EXPECT_TRUE(run.err.contains("tunewick: Cannot export standard input: ")) << run.err.toStdString();
    EXPECT_FALSE(fs::exists("out.mp3"));
    EXPECT_TRUE(filesIn("tmp").empty());
}

// Waiting for standard input, a signal still ends the program and takes its files along.
TEST(StandardStreams, ASignalWhileReadingStandardInputLeavesNothing)
{
    const TempFolder folder;
    fs::create_directories("tmp");
    // runProgram closes the input and waits for the end, but here the input must stay open while
    // the signal is sent, hence the pipe and fork by hand.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    // In the child the pipe's read end becomes standard input. Its copy of the write end is
    // closed, because a reader that holds one itself would never see the input end.
    if (program == 0) {
        dup2(input[0], 0);
        close(input[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("TMPDIR", "tmp", 1);
        execl(TUNEWICK_PROGRAM, TUNEWICK_PROGRAM, "--export-web-audio", "-", "out.mp3", nullptr);
        // Reached only when execl fails. _exit leaves out the exit handlers and the buffered
        // output that fork copied from the test.
        _exit(127);
    }
    close(input[0]);
    // Only a piece of the file, so the program goes on waiting for the rest. So few bytes fit into
    // the pipe at once, and the write cannot block.
    const QByteArray part = soundfiles::wave(0.5).left(100);
    ASSERT_EQ(write(input[1], part.constData(), size_t(part.size())), part.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A file in tmp is the sign that the program has begun to take its input; before that there
    // would be nothing to clean up.
    while (filesIn("tmp").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(filesIn("tmp").empty()) << "standard input was not taken";
    ::kill(program, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    // Kept open until the program is gone. Closed earlier, it would end the input, and the program
    // could finish by itself instead of by the signal.
    close(input[1]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(filesIn("tmp").empty());
    EXPECT_FALSE(fs::exists("out.mp3"));
}

} // namespace

} // namespace tunewick
