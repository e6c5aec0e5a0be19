/*
 * Exports sound files to web audio without a window: one input to a named file or standard output,
 * or many into a folder on several threads. Both ways check the inputs, plan a job for each, hand
 * it to the exporter they are given and then write the page's script beside the sound. A signal
 * does not end the program here: the progress callback returns false, the exporter gives up by
 * throwing, and the outcome carries the signal back to the caller. Messages go to err, which
 * leaves standard output free for the sound.
 */
#include "app/CommandLineExport.h"

#include "core/Error.h"
#include "core/ExportRules.h"
#include "core/WebAudioPage.h"
#include "system/StopSignals.h"
#include "system/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tunewick {

// Keeps a message on one line of output: line breaks become spaces, and those at the ends are cut
// off.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    return text.trimmed();
}

QString shownName(const QString& argument)
{
    return toUi(pathBytes(argument));
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool isFolder(const FilePath& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// Why an input cannot be exported, known before anything starts; empty when it is a file to
// read.
QByteArray inputProblem(const FilePath& input)
{
    struct stat status {};
    if (::stat(input.c_str(), &status) != 0) {
        // ENOTDIR is what a path like song.mid/x gives when song.mid is a file: nothing can exist
        // there.
        if (errno == ENOENT || errno == ENOTDIR)
            return "it does not exist";
        return "the system says \"" + QByteArray(std::strerror(errno)) + '"';
    }
    if (S_ISDIR(status.st_mode))
        return "it is a folder";
    // Pipes, sockets and devices stop here, since the export needs a file it can seek in.
    if (!S_ISREG(status.st_mode))
        return "it is not a regular file";
    // AT_EACCESS asks for the effective user, the one that opening the file goes by; plain access
    // would ask for the real one.
    if (::faccessat(AT_FDCWD, input.c_str(), R_OK, AT_EACCESS) != 0)
        return "you may not read it";
    return {};
}

// Where many inputs export to: the input's name in the folder, with the format's extension in
// place of its own.
FilePath outputInFolder(const FilePath& input, const FilePath& folder, WebAudioFormat format)
{
    // Only the last extension goes: Air.v2.mid becomes Air.v2.mp3. A name without a dot is kept
    // whole, and .mid becomes .mid.mp3.
    const QByteArray name = input.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // A leading dot names a hidden file, not an extension.
    const QByteArray stem = dot > 0 ? name.left(dot) : name;
    // Adds a slash only where the folder was typed without one, so web and web/ give the same
    // path.
    return folder + ((folder.bytes().endsWith('/') ? "" : "/") + stem + '.' + extensionOf(format));
}

// Only the bare dash counts; a file of that name can still be given as ./-.
bool isStandardStream(const FilePath& path)
{
    return path.bytes() == "-";
}

// Standard input and output ("-") go through a private temporary folder: the export reads a
// file it can check and seek, and writes one it puts in place only once whole.
class StandardStreams {
public:
    bool readsInput() const { return m_input; }
    bool writesOutput() const { return m_output; }

    // The file the export reads in place of input.
    FilePath inputFile(const FilePath& input)
    {
        // Sets the flag that readsInput, shown and the caller rely on, so this must be called
        // before any of them.
        m_input = isStandardStream(input);
        if (!m_input)
            return input;
        // Only names the file; takeInput creates it later.
        m_inputFile = folder() + "/standard input";
        return m_inputFile;
    }

    // The file the export writes in place of output.
    FilePath outputFile(const FilePath& output, std::optional<WebAudioFormat> format)
    {
        m_output = isStandardStream(output);
        if (!m_output)
            return output;
        // "-" has no extension to tell the format from, so it has to be given.
        if (!format)
            throw UsageError(QStringLiteral("writing to standard output (-) needs --format mp3 or --format ogg"));
        // The extension makes the temporary name agree with --format when exportFile compares the
        // two.
        m_outputFile = folder() + ("/standard output." + extensionOf(*format));
        return m_outputFile;
    }

    // A message with the temporary files named as the user named them.
    QString shown(QString text) const
    {
        if (m_input)
            text.replace(toUi(m_inputFile), QStringLiteral("standard input"));
        if (m_output)
            text.replace(toUi(m_outputFile), QStringLiteral("standard output"));
        return text;
    }

    // Copies all of standard input to its file; false when a signal came first.
    bool takeInput(StopSignals& stop) const
    {
        // O_EXCL refuses a file that is already there, and 0600 keeps the copy readable by its
        // owner alone.
        const int to = ::open(m_inputFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (to < 0)
            throw Error("Cannot keep standard input: " + QByteArray(std::strerror(errno)));
        const bool whole = copy(STDIN_FILENO, to, stop, "Cannot read standard input");
        ::close(to);
        return whole;
    }

    // Copies the written file to standard output; false when a signal came first.
    bool giveOutput(const FilePath& file, StopSignals& stop) const
    {
        const int from = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (from < 0)
            throw Error("Cannot write to standard output: " + QByteArray(std::strerror(errno)));
        // A reader that went away is an error like any other, not the end of the program.
        struct sigaction ignore {};
        // Holds the earlier handling of SIGPIPE, which is put back on both ways out, after a full
        // copy and after an exception.
        struct sigaction before {};
        // With the signal ignored, writing to a closed pipe fails with EPIPE, which copy throws as
        // an Error.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &before);
        bool whole = false;
        try {
            whole = copy(from, STDOUT_FILENO, stop, "Cannot write to standard output");
        } catch (...) {
            ::sigaction(SIGPIPE, &before, nullptr);
            ::close(from);
            throw;
        }
        ::sigaction(SIGPIPE, &before, nullptr);
        ::close(from);
        return whole;
    }

private:
    // Makes the folder on the first call, so an export between two plain files creates none; input
    // and output share it. QTemporaryDir removes it with its contents when this object goes, so
    // the object must outlive every use of the files.
    FilePath folder()
    {
        if (!m_folder) {
            m_folder.emplace(QDir::tempPath() + QStringLiteral("/tunewick-XXXXXX"));
            if (!m_folder->isValid())
                throw Error("Cannot make a temporary folder for standard input or output: "
                            + m_folder->errorString().toLocal8Bit());
        }
        return FilePath(QFile::encodeName(m_folder->path()));
    }

    // Copies until the end of from and returns true, or returns false once a signal is seen.
    // Failures throw with the given text in front of the system's reason.
    static bool copy(int from, int to, StopSignals& stop, const char* failure)
    {
        // Waits on the source and on the signal's descriptor together, so that either one ends the
        // wait.
        std::array<pollfd, 2> wait{pollfd{from, POLLIN, 0}, pollfd{stop.fd(), POLLIN, 0}};
        std::vector<char> buffer(1 << 16);
        for (;;) {
            if (stop.received() != 0)
                return false;
            // A pipe may keep us waiting; a signal must not.
            if (::poll(wait.data(), wait.size(), -1) < 0 && errno != EINTR)
                throw Error(failure + (": " + QByteArray(std::strerror(errno))));
            // Asked again because the signal may be what ended the wait; the read below could then
            // block on an empty pipe.
            if (stop.received() != 0)
                return false;
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            if (got == 0)
                return true;
            if (got < 0) {
                // Neither is a failure: the read was interrupted, or a non-blocking source had
                // nothing yet. The loop goes back to waiting.
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                throw Error(failure + (": " + QByteArray(std::strerror(errno))));
            }
            // A write may take less than it is given: of 65536 bytes it may accept 40000, and the
            // next round offers the other 25536.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
                if (put < 0 && errno != EINTR)
                    throw Error(failure + (": " + QByteArray(std::strerror(errno))));
                // An interrupted write returns -1, which counts as no progress, so the same bytes
                // are offered again.
                done += std::max<ssize_t>(put, 0);
            }
        }
    }

    bool m_input = false;
    bool m_output = false;
    FilePath m_inputFile;
    FilePath m_outputFile;
    std::optional<QTemporaryDir> m_folder;
};

// One input of many: what it is exported to, or why not.
struct BatchEntry {
    FilePath input;
    FilePath output;
    // Stays empty when a problem was found before planning or by it; a worker may use it only
    // while problem is empty.
    std::optional<WebAudioExport> job;
    QString problem;
};

} // namespace

// Goes from cheap checks to costly work: names and formats, then standard input, then the input
// file, then the export. Its own failures come back as an exit code with the message already
// printed.
ExportOutcome exportFile(const FilePath& input, const FilePath& output, std::optional<WebAudioFormat> format,
                         const ExportOptions& options, const CommandLineExporter& exporter, QTextStream& err)
{
    // Declared first so that it is destroyed last: the temporary files must last until the export
    // and the copy to standard output are done.
    StandardStreams streams;
    // A signal stops the export, which then removes what it wrote, and ends the program after.
    StopSignals stop;
    const auto stopped = [&err, &stop](const QString& what) {
        err << "tunewick: stopped by " << strsignal(stop.received()) << "; " << what << '\n';
        return ExportOutcome{kFailure, stop.received()};
    };
    std::optional<WebAudioExport> job;
    FilePath in;
    try {
        in = streams.inputFile(input);
        const FilePath out = streams.outputFile(output, format);
        const std::optional<WebAudioFormat> named = webAudioFormatFor(out.fileName());
        // --format ogg with song.mp3 is a contradiction and is refused. An output name that tells
        // no format passes here, and planning decides.
        if (format && named && named != format)
            throw UsageError(QStringLiteral("%1 asks for %2, not the %3 of --format")
                                 .arg(toUi(output), QString::fromLatin1(extensionOf(*named)),
                                      QString::fromLatin1(extensionOf(*format))));
        // Unlike the save dialog, the command line adds no extension unless --format asks.
        job = planWebAudioExport(in, out, format);
        job->setLevel(options.level);
        job->setSoundFont(options.soundFont);
    } catch (const UsageError& error) {
        err << "tunewick: " << errorText(error) << '\n';
        return {kUsageError};
    } catch (const NoWebAudioFormat& error) {
        err << "tunewick: " << errorText(error) << '\n';
        return {kUsageError};
    } catch (const Error& error) {
        err << "tunewick: " << errorText(error) << '\n';
        return {kFailure};
    }
    try {
        // Standard input is read only after planning succeeded, so a wrong option is reported at
        // once and not after a long wait on a pipe.
        if (streams.readsInput() && !streams.takeInput(stop))
            return stopped(QStringLiteral("nothing was written"));
    } catch (const Error& error) {
        err << "tunewick: " << errorText(error) << '\n';
        return {kFailure};
    }
    // Before anything starts, unlike the window, whose input is the file the player has open.
    if (const QByteArray problem = inputProblem(in); !problem.isEmpty()) {
        err << "tunewick: Cannot open " << streams.shown(toUi(in)) << ": " << toUi(problem) << '\n';
        return {kFailure};
    }
    // -1 is no possible step, so the first report prints even at 0%.
    int shown = -1;
    const ExportProgress progress = [&err, &shown, &stop](double fraction) {
        if (stop.received() != 0)
            return false;
        // Rounds down to whole tens: 0.37 gives 3.7, then 3, then 30. The clamp keeps a fraction
        // outside 0 to 1 from printing less than 0% or more than 100%.
        const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 10)) * 10;
        // Prints each step once, however often the exporter reports.
        if (percent != shown) {
            shown = percent;
            err << "tunewick: exporting, " << percent << "%\n";
            err.flush();
        }
        return true;
    };
    try {
        exporter(*job, options, progress);
    } catch (const std::exception& error) {
        // Once a signal has come, an exception is taken as the export giving up, and the message
        // says what became of the output.
        if (stop.received() != 0)
            return stopped(streams.writesOutput() ? QStringLiteral("nothing was written")
                                                  : toUi(job->output()) + QStringLiteral(" is as it was"));
        err << "tunewick: " << streams.shown(oneLine(errorText(error))) << '\n';
        return {kFailure};
    }
    try {
        // Bytes already copied to standard output cannot be taken back, hence the different
        // message.
        if (streams.writesOutput() && !streams.giveOutput(job->output(), stop))
            return stopped(QStringLiteral("standard output has part of the file"));
        // The snippet's script beside the sound, so the page it is pasted into plays it.
        if (!streams.writesOutput())
            writeWebAudioScript(*job, options.loop);
    } catch (const Error& error) {
        err << "tunewick: " << errorText(error) << '\n';
        return {kFailure};
    }
    err << "tunewick: wrote " << streams.shown(toUi(job->output())) << '\n';
    // A signal that came too late to stop anything is still passed on with code 0, and the caller
    // then ends the program by it.
    return {0, stop.received()};
}

// Settles names and plans for all inputs before the first thread starts, then lets the workers
// share one list. An input that cannot be exported is reported and counted, and the others go on.
ExportOutcome exportMany(const std::vector<FilePath>& inputs, const FilePath& folder,
                         std::optional<WebAudioFormat> format, int jobs, const ExportOptions& options,
                         const CommandLineExporter& exporter, QTextStream& err)
{
    std::vector<BatchEntry> entries;
    // Maps each output path to the input that claimed it first.
    std::map<QByteArray, FilePath> takenBy;
    QStringList clashes;
    for (const FilePath& input : inputs) {
        if (isStandardStream(input))
            throw UsageError(QStringLiteral("standard input (-) is exported alone, not as one of many inputs"));
        BatchEntry& entry = entries.emplace_back();
        entry.input = input;
        entry.output = outputInFolder(input, folder, format.value_or(kDefaultWebAudioFormat));
        // An input with a problem claims no output name, so a missing a.wav does not clash with a
        // good a.mid.
        if (const QByteArray problem = inputProblem(input); !problem.isEmpty()) {
            entry.problem = toUi(problem);
            continue;
        }
        // try_emplace leaves the first owner in place when the path is taken, so the message can
        // name both inputs: a.mid and a.wav would both become a.mp3.
        if (const auto [taken, isNew] = takenBy.try_emplace(entry.output.bytes(), input); !isNew)
            clashes << QStringLiteral("%1 and %2 would both be exported to %3")
                           .arg(toUi(taken->second), toUi(input), toUi(entry.output));
    }
    // Which of two files would win is nothing to leave to chance: nothing starts.
    if (!clashes.isEmpty()) {
        for (const QString& clash : clashes)
            err << "tunewick: " << clash << '\n';
        err << "tunewick: nothing was exported\n";
        return {kFailure};
    }
    for (BatchEntry& entry : entries) {
        if (!entry.problem.isEmpty())
            continue;
        try {
            // No format is passed because the output's name already ends in the right extension.
            entry.job = planWebAudioExport(entry.input, entry.output, std::nullopt);
            entry.job->setLevel(options.level);
            entry.job->setSoundFont(options.soundFont);
        } catch (const Error& error) {
            entry.problem = oneLine(errorText(error));
        }
    }

    StopSignals stop;
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    std::mutex printing;
    // The lock keeps the workers' lines whole, as the text stream must not be written from two
    // threads at once.
    const auto tell = [&](const BatchEntry& entry, const QString& problem) {
        const std::lock_guard lock(printing);
        if (problem.isEmpty())
            err << "tunewick: wrote " << toUi(entry.output) << '\n';
        else
            err << "tunewick: " << toUi(entry.input) << " not exported: " << problem << '\n';
        err.flush();
    };
    const ExportProgress progress = [&cancelled](double /*fraction*/) { return !cancelled.load(); };
    const auto work = [&] {
        while (!cancelled.load()) {
            // The atomic increment gives each worker an index of its own, so no two touch the same
            // entry and the entries need no lock. The list must not grow while the threads run.
            const std::size_t taken = next++;
            if (taken >= entries.size())
                return;
            BatchEntry& entry = entries[taken];
            QString problem = entry.problem;
            if (problem.isEmpty()) {
                try {
                    // Called from several threads at once with the same exporter and options, so
                    // the exporter must allow that.
                    exporter(*entry.job, options, progress);
                    writeWebAudioScript(*entry.job, options.loop);
                } catch (const std::exception& error) {
                    // After a cancel the exception is the expected result of giving up, not a
                    // failure to count or print.
                    if (cancelled.load())
                        return;
                    problem = oneLine(errorText(error));
                }
            }
            if (!problem.isEmpty())
                ++failed;
            tell(entry, problem);
        }
    };
    // Eight jobs for three files start three threads. The upper bound must be at least 1, which
    // holds because runExport passes at least one input.
    const int workers = std::clamp(jobs, 1, static_cast<int>(entries.size()));
    std::atomic<int> running{workers};
    {
        // Leaving this block joins every thread, so the results read after it are final.
        std::vector<std::jthread> threads;
        threads.reserve(std::size_t(workers));
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&work, &running] {
                work();
                --running;
            });
        // Watches for a signal meanwhile, to cancel every export under way.
        pollfd signalled{stop.fd(), POLLIN, 0};
        // The wait of 20 ms at most lets the loop notice soon that the last worker is done; a
        // signal ends the wait at once.
        while (running.load() > 0 && !cancelled.load()) {
            ::poll(&signalled, 1, 20);
            if (stop.received() != 0)
                cancelled = true;
        }
    }
    if (cancelled.load()) {
        err << "tunewick: stopped by " << strsignal(stop.received()) << "; the exports under way left nothing behind\n";
        return {kFailure, stop.received()};
    }
    if (failed.load() > 0) {
        err << "tunewick: " << failed.load() << " of " << entries.size() << " files not exported\n";
        return {kFailure, stop.received()};
    }
    // As in exportFile, a signal that stopped nothing is still handed to the caller.
    return {0, stop.received()};
}

} // namespace tunewick
