// Measures the media preview: how long an open takes, how soon Play is heard, what playing
// costs beside FluidSynth's own command-line player, and what the program does while idle.
//
//   media_bench [seconds of playback to time, default 20]
//   media_bench --idle   (under a sound server)
//   media_bench --cpu [rounds, default 7] [seconds a round, default 10] [MIDI file]
//   media_bench --long [folder to keep the generated files in]
//   media_bench --cold
//   media_bench --cycles [count, default 500] [midi | wave: that file only]
//   media_bench --files [rounds, default 5] [seconds a round, default 10] [open cycles, default 500]
//       (under a sound server; needs mpg123, sox, lame and pulseaudio-utils)
//   Under a sound server the preview plays as the program's does: on PulseAudio itself through
//   libpulse, elsewhere through SDL; SDL_AUDIODRIVER=pulseaudio or pipewire makes it SDL's driver.
//
// The files mode plays a wave and an MP3 preview and, in turns with them, mpg123 playing the
// MP3 and sox's play the wave on the same server: the CPU each uses per second of sound, and
// the medians of the rounds' ratios; each of our plays also lists its threads (CPU and how often
// each ran), so SDL's device thread shows apart from the worker that decodes. It hears the
// server's default sink through its monitor (parec) to time Play to the first sound and Pause to
// the last, and counts the memory that 500 cycles (or as many as told; 0 for none) of opening a
// MIDI and a wave file, playing and stopping each, add after the first, with the resident
// memory every hundred cycles (each after the output's idle close).
//
// The long mode opens a 60-minute wave and a 60-minute MP3 made from it (by lame, which it
// needs), beside 5-second ones, and plays each for a few seconds: the peak memory each takes,
// the time from the open to the first sound, and the longest the event loop waited meanwhile.
// The program's output is fed floats, which the disk driver writes as they are; run against a
// build whose output takes 16-bit samples, set TUNEWICK_BENCH_CAPTURE=s16.
//
// Runs headless: SDL's disk driver paces the audio in real time and writes it to a file, which
// each opening of the output starts anew. Ends with one "figure NAME VALUE UNIT" line a figure.
// The cold mode opens a MIDI file with nothing loaded (as the command line's file does) and
// plays it at once: how long the open takes, the longest the event loop waited until the first
// sound, and when that came. TUNEWICK_BENCH_SOUNDFONT names the soundfont of every mode.
// The CPU mode plays the file in turns with FluidSynth's player, each in real time, and gives
// the median of the rounds' ratios, so that a busy machine's swings weigh less. The idle mode
// plays a MIDI file, stops it, and watches this process, the sound server's
// processes and the server's list of streams.
#include "sound/FluidSynth.h"
#include "sound/SoundPlayer.h"
#include "tests/support/SoundFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using tunewick::SoundPlayer;

namespace {

// The soundfont measured: TUNEWICK_BENCH_SOUNDFONT, or else the one the program takes by default.
QByteArray benchSoundFont()
{
    const QByteArray chosen = qgetenv("TUNEWICK_BENCH_SOUNDFONT");
    return chosen.isEmpty() ? tunewick::findSoundFont() : chosen;
}

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer()
{
    auto player = tunewick::makeSdlSoundPlayer();
    player->setSoundFont(tunewick::FilePath(benchSoundFont()));
    return player;
}

// The capture as 16-bit samples.
QByteArray as16(const QByteArray& capture)
{
    static const bool floats = qgetenv("TUNEWICK_BENCH_CAPTURE") != "s16";
    return floats ? soundfiles::capture16(capture) : capture;
}

// Bytes of capture a frame takes.
qint64 frameBytes()
{
    static const qint64 bytes = qgetenv("TUNEWICK_BENCH_CAPTURE") != "s16" ? 8 : 4;
    return bytes;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop, as the window would, so the player's notices arrive.
void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::exit(2);
}

// Resident memory of this process, in MB.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Voluntary and involuntary context switches of all this process's threads so far.
long long contextSwitches()
{
    long long total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches"))
                total += line.split(':').value(1).trimmed().toLongLong();
    }
    return total;
}

// Milliseconds from play() until the capture holds a sample that is not silence.
double firstSoundMs(SoundPlayer& player, const QString& capturePath)
{
    const qint64 before = QFileInfo(capturePath).size();
    QElapsedTimer clock;
    player.play();
    clock.start();
    while (clock.elapsed() < 2000) {
        QFile capture(capturePath);
        if (capture.open(QIODevice::ReadOnly)) {
            // A reopened output starts the file anew.
            if (capture.size() >= before)
                capture.seek(before);
            if (soundfiles::level(as16(capture.read((capture.size() - capture.pos()) / frameBytes() * frameBytes())))
                    .peak
                > 64)
                return double(clock.nsecsElapsed()) / 1e6;
        }
        QThread::usleep(200);
    }
    return -1;
}

double openMs(SoundPlayer& player, const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    if (!player.open(tunewick::FilePath(QFile::encodeName(file)))) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(player.errorText()));
        std::exit(1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double rmsOf(const QByteArray& samples)
{
    return soundfiles::level(samples).rms;
}

// The capture from its first sound on, this many seconds of it.
QByteArray soundFrom(const QByteArray& capture, double seconds)
{
    qsizetype at = 0;
    while (at + 2 <= capture.size() && std::abs(qFromLittleEndian<qint16>(capture.constData() + at)) <= 64)
        at += 2;
    return capture.mid(at & ~qsizetype(3), qsizetype(seconds * 44100) * 4);
}

// CPU seconds a process has used so far, from /proc.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double processResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1000;
    return -1;
}

// Seconds of sound a capture file has grown by since it held this many bytes.
double capturedSeconds(const QString& capture, qint64 bytesBefore, qint64 bytesPerFrame)
{
    return double(QFileInfo(capture).size() - bytesBefore) / double(bytesPerFrame) / 44100;
}

// SDL's disk driver sleeps a period's length in whole milliseconds between callbacks, and the
// callback's own time on top: ours, which only copies there, plays fast (11 ms a 11.6 ms
// period; 1.02-1.08x here), FluidSynth, which renders inside its callback, slow (about 0.95x).
// CPU is compared per second of sound played, which a sound server's clock keeps alike.
struct FluidRun {
    double cpuPerSecond = -1;
    double cpuPerSoundSecond = -1;
    double residentMb = -1;
};

// FluidSynth's command-line player playing in real time through SDL's disk driver, as ours does.
// Its SDL output renders 2048 frames a callback whatever its period size (-z) says,
// four times the player's 512: it wakes a quarter as often, which alone is worth about a fifth
// of its CPU here.
FluidRun fluidsynthRealTime(const QString& midi, const QString& out, int seconds)
{
    QProcess fluidsynth;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), out);
    fluidsynth.setProcessEnvironment(environment);
    fluidsynth.start(QStringLiteral("fluidsynth"),
                     {QStringLiteral("-ni"), QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("sdl2"),
                      QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-z"), QStringLiteral("512"),
                      // Its default, stated so that the capture's frames can be counted.
                      QStringLiteral("-o"), QStringLiteral("audio.sample-format=16bits"),
                      QString::fromLocal8Bit(benchSoundFont()), midi});
    FluidRun run;
    if (!fluidsynth.waitForStarted())
        return run;
    QThread::sleep(2); // start-up and soundfont loading are not playback
    const double before = processCpuSeconds(fluidsynth.processId());
    const qint64 capturedBefore = QFileInfo(out).size();
    QThread::sleep(seconds);
    const double used = processCpuSeconds(fluidsynth.processId()) - before;
    constexpr qint64 kS16StereoFrame = 4;
    const double played = capturedSeconds(out, capturedBefore, kS16StereoFrame);
    run.cpuPerSecond = used / seconds;
    run.cpuPerSoundSecond = played > 0 ? used / played : -1;
    run.residentMb = processResidentMb(fluidsynth.processId());
    fluidsynth.kill();
    fluidsynth.waitForFinished();
    return run;
}

// FluidSynth's command-line player rendering the file to 16-bit raw samples.
QByteArray fluidsynthRender(const QString& midi, const QString& out)
{
    QProcess fluidsynth;
    fluidsynth.start(QStringLiteral("fluidsynth"),
                     {QStringLiteral("-ni"), QStringLiteral("-q"), QStringLiteral("-T"), QStringLiteral("raw"),
                      QStringLiteral("-O"), QStringLiteral("s16"), QStringLiteral("-r"), QStringLiteral("44100"),
                      QStringLiteral("-F"), out, QString::fromLocal8Bit(benchSoundFont()), midi});
    if (!fluidsynth.waitForFinished(120000) || fluidsynth.exitCode() != 0)
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void figure(const char* name, double value, const char* unit)
{
    std::printf("figure %s %.3f %s\n", name, value, unit);
}

// Context switches of each of this process's threads but the calling one, which only sleeps,
// by thread name and id.
QMap<QString, long long> otherThreadsSwitches()
{
    const QString self = QString::number(gettid());
    QMap<QString, long long> switches;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        long long total = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.contains("ctxt_switches"))
                total += line.split(':').value(1).trimmed().toLongLong();
        }
        switches[name + QLatin1Char('/') + task] = total;
    }
    return switches;
}

// The sound server's processes, by name.
std::vector<qint64> soundServerPids()
{
    std::vector<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (!number || !comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name == "pipewire" || name == "pipewire-pulse" || name == "wireplumber" || name == "pulseaudio")
            pids.push_back(pid);
    }
    return pids;
}

double soundServerCpuSeconds(const std::vector<qint64>& pids)
{
    double total = 0;
    for (const qint64 pid : pids)
        total += processCpuSeconds(pid);
    return total;
}

QByteArray pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

// This process's streams as the server lists them: "corked" or "running" each; empty when none.
QByteArray ourStreams()
{
    QByteArray states;
    const QByteArray pid = QByteArray::number(getpid());
    for (const QByteArray& input : pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split('#')) {
        // PipeWire's own streams carry no process id: there, SDL's default name tells ours.
        const bool ours = input.contains("application.process.id")
            ? input.contains("application.process.id = \"" + pid + '"')
            : input.contains("application.name = \"SDL Application\"");
        if (!ours)
            continue;
        states += input.contains("Corked: yes") ? "corked " : "running ";
    }
    return states.trimmed();
}

QByteArray sinkStates()
{
    QByteArray states;
    for (const QByteArray& line :
         pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split('\n'))
        if (!line.isEmpty())
            states += line.split('\t').value(4) + ' ';
    return states.trimmed();
}

// What we and the server use over some seconds in which this thread only sleeps.
struct Cost {
    double ourCpuPercent = 0;
    double ourWakeupsPerSecond = 0;
    double serverCpuPercent = 0;
    QString wokenThreads; // "name/id:switches" of each thread that woke
};

Cost costOver(int seconds, const std::vector<qint64>& server)
{
    const double ours = cpuSeconds(RUSAGE_SELF);
    const QMap<QString, long long> before = otherThreadsSwitches();
    const double theirs = soundServerCpuSeconds(server);
    QThread::sleep(seconds);
    Cost cost;
    cost.ourCpuPercent = 100 * (cpuSeconds(RUSAGE_SELF) - ours) / seconds;
    cost.serverCpuPercent = 100 * (soundServerCpuSeconds(server) - theirs) / seconds;
    const QMap<QString, long long> after = otherThreadsSwitches();
    long long woke = 0;
    for (auto thread = after.cbegin(); thread != after.cend(); ++thread) {
        const long long count = thread.value() - before.value(thread.key());
        woke += count;
        if (count > 0)
            cost.wokenThreads += QStringLiteral("%1:%2 ").arg(thread.key()).arg(count);
    }
    cost.ourWakeupsPerSecond = double(woke) / seconds;
    return cost;
}

int cpuRounds(const QString& midi, int rounds, int seconds, const QString& folder, const QString& capture)
{
    auto player = makeSdlSoundPlayer();
    player->prepare();
    std::vector<double> ratios;
    std::vector<double> wallRatios;
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        openMs(*player, midi);
        player->play();
        wait(2000); // as FluidSynth's start-up is left out
        const double before = cpuSeconds(RUSAGE_SELF);
        const qint64 capturedBefore = QFileInfo(capture).size();
        wait(seconds * 1000);
        const double used = cpuSeconds(RUSAGE_SELF) - before;
        const double played = capturedSeconds(capture, capturedBefore, frameBytes());
        const double oursPerSecond = used / seconds;
        ours.push_back(played > 0 ? used / played : -1);
        player->close();
        const FluidRun fluid = fluidsynthRealTime(midi, folder + QStringLiteral("/fluid-rt.raw"), seconds);
        theirs.push_back(fluid.cpuPerSoundSecond);
        ratios.push_back(fluid.cpuPerSoundSecond > 0 ? ours.back() / fluid.cpuPerSoundSecond : -1);
        wallRatios.push_back(fluid.cpuPerSecond > 0 ? oursPerSecond / fluid.cpuPerSecond : -1);
        std::printf("round %d: per second of sound ours %.2f%% of a core, fluidsynth %.2f%%, ratio %.3f; "
                    "per second of the clock %.2f%%, %.2f%%, ratio %.3f\n",
                    round + 1, 100 * ours.back(), 100 * fluid.cpuPerSoundSecond, ratios.back(), 100 * oursPerSecond,
                    100 * fluid.cpuPerSecond, wallRatios.back());
        std::fflush(stdout);
    }
    figure("midi_cpu_ours_percent", 100 * median(ours), "%");
    figure("midi_cpu_fluidsynth_percent", 100 * median(theirs), "%");
    figure("midi_cpu_ratio_to_fluidsynth", median(ratios), "x");
    figure("midi_cpu_ratio_to_fluidsynth_by_clock", median(wallRatios), "x");
    return 0;
}

int idleUnderSoundServer(const QString& midi)
{
    const std::vector<qint64> server = soundServerPids();
    if (server.empty()) {
        std::fprintf(stderr, "no sound server runs (pipewire, pipewire-pulse, wireplumber or pulseaudio)\n");
        return 1;
    }
    const Cost alone = costOver(5, server);
    auto player = makeSdlSoundPlayer();
    player->prepare();
    wait(1500);
    openMs(*player, midi);
    player->play();
    wait(1000);
    const QByteArray streamsPlaying = ourStreams();
    const Cost playing = costOver(5, server);
    player->pause();
    // When the server stops seeing a running stream of ours.
    QElapsedTimer clock;
    clock.start();
    double quietAfterMs = -1;
    while (clock.elapsed() < 4000) {
        wait(100);
        if (quietAfterMs < 0 && !ourStreams().contains("running"))
            quietAfterMs = double(clock.elapsed());
    }
    const QByteArray streamsStopped = ourStreams();
    const QByteArray sinksStopped = sinkStates();
    const Cost idle = costOver(5, server);
    std::printf("Sound server (%zu processes) with no client: %.2f%% CPU\n", server.size(), alone.serverCpuPercent);
    std::printf("Playing: ours %.2f%% CPU, %.1f wakeups/s; server %.2f%% CPU; our streams: %s\n", playing.ourCpuPercent,
                playing.ourWakeupsPerSecond, playing.serverCpuPercent, streamsPlaying.constData());
    std::printf("Stopped: no running stream of ours after %.0f ms; streams: '%s'; sinks: %s\n", quietAfterMs,
                streamsStopped.constData(), sinksStopped.constData());
    std::printf("Stopped 5 s: ours %.2f%% CPU, %.1f wakeups/s (%s); server %.2f%% CPU\n", idle.ourCpuPercent,
                idle.ourWakeupsPerSecond, qPrintable(idle.wokenThreads), idle.serverCpuPercent);
    figure("idle_cpu_percent", idle.ourCpuPercent, "%");
    figure("idle_wakeups_per_s", idle.ourWakeupsPerSecond, "1/s");
    figure("idle_stream_gone_ms", quietAfterMs, "ms");
    figure("idle_server_cpu_percent", idle.serverCpuPercent, "%");
    figure("server_alone_cpu_percent", alone.serverCpuPercent, "%");
    figure("playing_server_cpu_percent", playing.serverCpuPercent, "%");
    return 0;
}

// Peak resident memory of this process since the last reset, in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1000;
    return -1;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A 440 Hz tone, 44.1 kHz 16-bit stereo, written a second at a time.
bool writeLongWave(const QString& path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray second(qsizetype{44100} * 4, '\0');
    for (qsizetype i = 0; i < 44100; ++i) {
        const auto value = qint16(8000 * std::sin(2 * 3.14159265358979 * 440 * double(i) / 44100));
        qToLittleEndian<qint16>(value, second.data() + 4 * i);
        qToLittleEndian<qint16>(value, second.data() + 4 * i + 2);
    }
    const quint32 bytes = quint32(second.size()) * quint32(seconds);
    QByteArray header("RIFF");
    const auto little = [&header](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            header += char((value >> (8 * i)) & 0xFF);
    };
    little(36 + bytes, 4);
    header += "WAVEfmt ";
    little(16, 4);
    little(1, 2);
    little(2, 2);
    little(44100, 4);
    little(44100 * 4, 4);
    little(4, 2);
    little(16, 2);
    header += "data";
    little(bytes, 4);
    if (file.write(header) != header.size())
        return false;
    for (int i = 0; i < seconds; ++i)
        if (file.write(second) != second.size())
            return false;
    return true;
}

struct LongRun {
    double peakMb = -1;
    double firstSoundMs = -1;
    double stallMs = -1;
};

// Opens and plays the file from the event loop, as the window would, and watches the loop.
LongRun openAndListen(SoundPlayer& player, const QString& file, const QString& capturePath)
{
    player.close();
    wait(1200); // the output closes; the next open starts the capture anew
    resetPeakResident();
    LongRun run;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double longestGap = 0;
    bool opened = false;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        if (!opened || run.firstSoundMs >= 0)
            return;
        QFile capture(capturePath);
        if (capture.open(QIODevice::ReadOnly)
            && soundfiles::level(as16(capture.read(capture.size() / frameBytes() * frameBytes()))).peak > 64)
            run.firstSoundMs = double(clock.nsecsElapsed()) / 1e6;
    });
    sinceTick.start();
    ticks.start();
    QTimer::singleShot(20, [&] {
        clock.start();
        if (!player.open(tunewick::FilePath(QFile::encodeName(file)))) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(player.errorText()));
            std::exit(1);
        }
        player.play();
        opened = true;
    });
    wait(3000);
    ticks.stop();
    run.stallMs = longestGap;
    run.peakMb = peakResidentMb();
    player.pause();
    return run;
}

int longFiles(const QString& folder)
{
    const QString capture = QDir(folder).filePath(QStringLiteral("capture.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
    struct File {
        const char* name;
        int seconds;
        bool mp3;
    };
    const File files[] = {{"short", 5, false}, {"long", 3600, false}, {"short", 5, true}, {"long", 3600, true}};
    auto player = makeSdlSoundPlayer();
    QMap<QString, LongRun> runs;
    for (const File& file : files) {
        const QString wave = QDir(folder).filePath(QLatin1String(file.name) + QStringLiteral(".wav"));
        const QString mp3 = QDir(folder).filePath(QLatin1String(file.name) + QStringLiteral(".mp3"));
        if (QFileInfo(wave).size() < qint64(file.seconds) * 44100 * 4 && !writeLongWave(wave, file.seconds))
            return 2;
        if (file.mp3 && !QFileInfo::exists(mp3)
            && QProcess::execute(QStringLiteral("lame"),
                                 {QStringLiteral("--silent"), QStringLiteral("-b"), QStringLiteral("128"), wave, mp3})
                != 0) {
            std::fprintf(stderr, "lame could not make %s\n", qPrintable(mp3));
            return 2;
        }
        const QString key = QLatin1String(file.name) + (file.mp3 ? QStringLiteral("_mp3") : QStringLiteral("_wave"));
        runs[key] = openAndListen(*player, file.mp3 ? mp3 : wave, capture);
        std::printf("%s: peak %.1f MB, first sound after %.1f ms, event loop held for %.1f ms at most\n",
                    qPrintable(key), runs[key].peakMb, runs[key].firstSoundMs, runs[key].stallMs);
        std::fflush(stdout);
    }
    const double longPeak = std::max(runs[QStringLiteral("long_wave")].peakMb, runs[QStringLiteral("long_mp3")].peakMb);
    const double shortPeak
        = std::max(runs[QStringLiteral("short_wave")].peakMb, runs[QStringLiteral("short_mp3")].peakMb);
    figure("long_preview_peak_rss_mb_wave", runs[QStringLiteral("long_wave")].peakMb, "MB");
    figure("long_preview_peak_rss_mb_mp3", runs[QStringLiteral("long_mp3")].peakMb, "MB");
    figure("short_preview_peak_rss_mb", shortPeak, "MB");
    figure("long_preview_peak_rss_mb", longPeak, "MB");
    figure("long_preview_peak_rss_over_short_mb", longPeak - shortPeak, "MB");
    figure("long_first_sound_ms_wave", runs[QStringLiteral("long_wave")].firstSoundMs, "ms");
    figure("long_first_sound_ms_mp3", runs[QStringLiteral("long_mp3")].firstSoundMs, "ms");
    figure("long_first_sound_ms",
           std::max(runs[QStringLiteral("long_wave")].firstSoundMs, runs[QStringLiteral("long_mp3")].firstSoundMs),
           "ms");
    double stall = 0;
    for (const LongRun& run : runs)
        stall = std::max(stall, run.stallMs);
    figure("ui_stall_max_ms", stall, "ms");
    return 0;
}

// Seconds on a clock that only goes forward.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The server's default sink as it plays, heard through its monitor in blocks of 1 ms: when the
// first and the last sound came.
class SinkMonitor {
public:
    SinkMonitor()
        : m_pipe(
            popen("parec --raw --format=s16le --channels=1 --rate=44100 --latency-msec=1 -d @DEFAULT_MONITOR@", "r"))
    {
        if (m_pipe)
            m_reader = std::thread([this] { read(); });
    }
    ~SinkMonitor()
    {
        m_stop = true;
        if (m_pipe) {
            m_reader.join();
            pclose(m_pipe);
        }
    }
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    bool works() const { return m_heard; }
    void forget() { m_first = 0; }
    double firstSound() const { return m_first; }
    double lastSound() const { return m_last; }

private:
    void read()
    {
        std::vector<qint16> block(44);
        while (!m_stop) {
            const std::size_t got = fread(block.data(), sizeof(qint16), block.size(), m_pipe);
            if (got == 0)
                return;
            m_heard = true;
            bool loud = false;
            for (std::size_t i = 0; i < got; ++i)
                loud = loud || std::abs(block[i]) > 300;
            if (!loud)
                continue;
            const double at = now();
            double none = 0;
            m_first.compare_exchange_strong(none, at);
            m_last = at;
        }
    }

    FILE* m_pipe = nullptr;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_heard{false};
    std::atomic<double> m_first{0};
    std::atomic<double> m_last{0};
};

struct DeviceTimes {
    std::vector<double> playToSound;
    std::vector<double> pauseToSilence;
};

// Play to the first sound the sink plays, Pause to the last, in rounds over both files.
DeviceTimes timeOnTheDevice(SoundPlayer& player, const QStringList& files, int rounds)
{
    DeviceTimes times;
    SinkMonitor monitor;
    for (int waited = 0; waited < 3000 && !monitor.works(); waited += 10)
        wait(10);
    if (!monitor.works()) {
        std::fprintf(stderr, "parec hears nothing of the default sink\n");
        return times;
    }
    for (int round = 0; round < rounds; ++round) {
        openMs(player, files[round % files.size()]);
        wait(300); // the user finds the Play button
        monitor.forget();
        const double play = now();
        player.play();
        while (monitor.firstSound() == 0 && now() - play < 2)
            wait(1);
        times.playToSound.push_back(monitor.firstSound() > 0 ? 1000 * (monitor.firstSound() - play) : -1);
        wait(700);
        const double pause = now();
        player.pause();
        wait(600);
        times.pauseToSilence.push_back(1000 * std::max(0.0, monitor.lastSound() - pause));
    }
    player.close();
    return times;
}

// CPU seconds a process's threads have run so far, to the nanosecond (the clock ticks of
// /proc/PID/stat are too coarse for a player that uses a fifth of a percent).
double threadsRunSeconds(qint64 pid)
{
    double total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// A command-line player on the same server: the CPU it uses a second, from one second on.
double commandCpuPerSecond(const QString& program, const QStringList& arguments, int seconds)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    QThread::sleep(1);
    const double before = threadsRunSeconds(process.processId());
    QThread::sleep(seconds);
    const double used = threadsRunSeconds(process.processId()) - before;
    const bool ran = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    return ran ? used / seconds : -1;
}

// Each of this process's threads by name: the CPU seconds it has run and how often it was put
// on a core (third field of schedstat), so a thread that wakes often shows.
struct ThreadRun {
    double seconds = 0;
    double runs = 0;
};
QMap<QString, ThreadRun> ourThreads()
{
    QMap<QString, ThreadRun> threads;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed()) + QLatin1Char('/') + task;
        const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
        threads[name] = {fields.value(0).toDouble() / 1e9, fields.value(2).toDouble()};
    }
    return threads;
}

void printThreads(const QMap<QString, ThreadRun>& before, const QMap<QString, ThreadRun>& after, int seconds)
{
    for (auto thread = after.begin(); thread != after.end(); ++thread) {
        const ThreadRun was = before.value(thread.key());
        const double cpu = 100 * (thread->seconds - was.seconds) / seconds;
        const double wakes = (thread->runs - was.runs) / seconds;
        if (cpu > 0.001 || wakes > 0.5)
            std::printf("  thread %-24s %.3f%% of a core, %.1f runs/s\n", qPrintable(thread.key()), cpu, wakes);
    }
}

double ourCpuPerSecond(SoundPlayer& player, const QString& file, int seconds)
{
    openMs(player, file);
    player.play();
    wait(1000);
    const double before = cpuSeconds(RUSAGE_SELF);
    const QMap<QString, ThreadRun> threadsBefore = ourThreads();
    wait(seconds * 1000);
    const double used = cpuSeconds(RUSAGE_SELF) - before;
    printThreads(threadsBefore, ourThreads(), seconds);
    const bool played = player.isPlaying();
    player.close();
    wait(1500); // the output closes: the next player has the server to itself
    return played ? used / seconds : -1;
}

// Open, play, stop, for a MIDI file and a wave file in turn: what the cycles after the first add.
double openCyclesGrowthMb(SoundPlayer& player, const QString& midi, const QString& wave, int cycles)
{
    double afterFirst = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (const QString& file : {midi, wave}) {
            openMs(player, file);
            player.play();
            wait(20);
            player.pause();
            wait(5);
        }
        if (cycle == 0 || (cycle + 1) % 100 == 0) {
            wait(1500); // the output closes, as it does after every pause of a second
            if (cycle == 0)
                afterFirst = residentMb();
            std::printf("after %d cycles: %.2f MB\n", cycle + 1, residentMb());
            std::fflush(stdout);
        }
    }
    player.close();
    wait(1500);
    const double growth = residentMb() - afterFirst;
    std::printf("Memory after the first of %d open cycles %.1f MB, after the last %.1f MB\n", cycles, afterFirst,
                afterFirst + growth);
    return growth;
}

int previewFiles(const QString& folder, int rounds, int seconds, int cycles)
{
    if (soundServerPids().empty()) {
        std::fprintf(stderr, "no sound server runs (pipewire, pipewire-pulse, wireplumber or pulseaudio)\n");
        return 1;
    }
    const QString wave = QDir(folder).filePath(QStringLiteral("tone.wav"));
    const QString mp3 = QDir(folder).filePath(QStringLiteral("tone.mp3"));
    const QString midi = QDir(folder).filePath(QStringLiteral("minute.mid"));
    write(midi, soundfiles::midiTune(60));
    if (!writeLongWave(wave, seconds + 5)
        || QProcess::execute(QStringLiteral("lame"),
                             {QStringLiteral("--silent"), QStringLiteral("-b"), QStringLiteral("160"), wave, mp3})
            != 0) {
        std::fprintf(stderr, "lame could not make %s\n", qPrintable(mp3));
        return 2;
    }
    auto player = makeSdlSoundPlayer();
    player->prepare();
    const DeviceTimes times = timeOnTheDevice(*player, {wave, mp3}, 10);
    if (times.playToSound.empty())
        return 1;
    std::vector<double> waveRatios;
    std::vector<double> mp3Ratios;
    std::vector<double> soxRatios;
    std::vector<double> oursWave;
    std::vector<double> oursMp3;
    std::vector<double> mpg123;
    std::vector<double> sox;
    for (int round = 0; round < rounds; ++round) {
        oursWave.push_back(ourCpuPerSecond(*player, wave, seconds));
        mpg123.push_back(commandCpuPerSecond(QStringLiteral("mpg123"),
                                             {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("pulse"), mp3},
                                             seconds));
        oursMp3.push_back(ourCpuPerSecond(*player, mp3, seconds));
        sox.push_back(commandCpuPerSecond(QStringLiteral("play"), {QStringLiteral("-q"), wave}, seconds));
        waveRatios.push_back(oursWave.back() / mpg123.back());
        mp3Ratios.push_back(oursMp3.back() / mpg123.back());
        soxRatios.push_back(oursWave.back() / sox.back());
        std::printf("round %d: ours wave %.3f%%, MP3 %.3f%%; mpg123 %.3f%%, sox %.3f%% of a core\n", round + 1,
                    100 * oursWave.back(), 100 * oursMp3.back(), 100 * mpg123.back(), 100 * sox.back());
        std::fflush(stdout);
    }
    const double growth = cycles > 0 ? openCyclesGrowthMb(*player, midi, wave, cycles) : 0;
    std::printf("Play to sound on the device: median %.1f ms, at most %.1f ms; Pause to silence: median %.1f ms, "
                "at most %.1f ms\n",
                median(times.playToSound), *std::max_element(times.playToSound.begin(), times.playToSound.end()),
                median(times.pauseToSilence),
                *std::max_element(times.pauseToSilence.begin(), times.pauseToSilence.end()));
    figure("file_preview_cpu_ours_wave_percent", 100 * median(oursWave), "%");
    figure("file_preview_cpu_ours_mp3_percent", 100 * median(oursMp3), "%");
    figure("file_preview_cpu_mpg123_percent", 100 * median(mpg123), "%");
    figure("file_preview_cpu_sox_percent", 100 * median(sox), "%");
    figure("file_preview_cpu_ratio_to_mpg123_wave", median(waveRatios), "x");
    figure("file_preview_cpu_ratio_to_mpg123_mp3", median(mp3Ratios), "x");
    figure("file_preview_cpu_ratio_to_mpg123", std::max(median(waveRatios), median(mp3Ratios)), "x");
    figure("file_preview_cpu_ratio_to_sox", median(soxRatios), "x");
    figure("file_play_to_sound_ms", median(times.playToSound), "ms");
    figure("pause_to_silence_ms", median(times.pauseToSilence), "ms");
    figure("pause_to_silence_max_ms", *std::max_element(times.pauseToSilence.begin(), times.pauseToSilence.end()),
           "ms");
    figure("open_cycles_rss_growth_mb", growth, "MB");
    return 0;
}

} // namespace

// The first open and Play with no soundfont loaded before.
int coldOpen(const QString& folder)
{
    const QString capture = QDir(folder).filePath(QStringLiteral("capture.raw"));
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
    const QString midi = QDir(folder).filePath(QStringLiteral("minute.mid"));
    write(midi, soundfiles::midiTune(60));
    auto player = makeSdlSoundPlayer();
    const double open = openMs(*player, midi);
    // The event loop's longest wait while the soundfont loads, from a timer due every 5 ms.
    QElapsedTimer sinceTick;
    double longestTick = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestTick = std::max(longestTick, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    double toSound = -1;
    player->play();
    while (clock.elapsed() < 20000 && toSound < 0) {
        wait(2);
        QFile captured(capture);
        if (captured.open(QIODevice::ReadOnly)
            && soundfiles::level(as16(captured.read(captured.size() / frameBytes() * frameBytes()))).peak > 64)
            toSound = double(clock.nsecsElapsed()) / 1e6;
    }
    ticker.stop();
    std::printf("soundfont %s\n", benchSoundFont().constData());
    std::printf(
        "MIDI open with nothing loaded: %.1f ms; Play to first sound %.1f ms; event loop waited at most %.1f ms\n",
        open, toSound, longestTick);
    figure("midi_open_cold_ms", open, "ms");
    figure("midi_cold_play_to_sound_ms", toSound, "ms");
    figure("midi_cold_ui_stall_max_ms", longestTick, "ms");
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool idleMode = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    const bool cpuMode = argc > 1 && std::strcmp(argv[1], "--cpu") == 0;
    const bool longMode = argc > 1 && std::strcmp(argv[1], "--long") == 0;
    const bool coldMode = argc > 1 && std::strcmp(argv[1], "--cold") == 0;
    const bool filesMode = argc > 1 && std::strcmp(argv[1], "--files") == 0;
    const int playSeconds = argc > 1 && !idleMode && !cpuMode ? std::atoi(argv[1]) : 20;
    QTemporaryDir folder;
    if (coldMode)
        return coldOpen(folder.path());
    if (argc > 1 && std::strcmp(argv[1], "--cycles") == 0) {
        const QString midi = folder.filePath(QStringLiteral("minute.mid"));
        const QString wave = folder.filePath(QStringLiteral("minute.wav"));
        write(midi, soundfiles::midiTune(60));
        write(wave, soundfiles::wave(60));
        const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
        auto player = makeSdlSoundPlayer();
        player->prepare();
        const double growth = openCyclesGrowthMb(*player, only == "wave" ? wave : midi, only == "midi" ? midi : wave,
                                                 argc > 2 ? std::atoi(argv[2]) : 500);
        figure("open_cycles_rss_growth_mb", growth, "MB");
        return 0;
    }
    if (filesMode)
        return previewFiles(folder.path(), argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? std::atoi(argv[3]) : 10,
                            argc > 4 ? std::atoi(argv[4]) : 500);
    if (longMode)
        return longFiles(argc > 2 ? QString::fromLocal8Bit(argv[2]) : folder.path());
    if (cpuMode) {
        if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
            qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(folder.filePath(QStringLiteral("capture.raw"))));
        const QString midi = argc > 4 ? QString::fromLocal8Bit(argv[4]) : folder.filePath(QStringLiteral("minute.mid"));
        if (argc <= 4)
            write(midi, soundfiles::midiTune(60));
        return cpuRounds(midi, argc > 2 ? std::atoi(argv[2]) : 7, argc > 3 ? std::atoi(argv[3]) : 10, folder.path(),
                         folder.filePath(QStringLiteral("capture.raw")));
    }
    if (idleMode) {
        const QString midi = folder.filePath(QStringLiteral("minute.mid"));
        write(midi, soundfiles::midiTune(60));
        return idleUnderSoundServer(midi);
    }
    const QString capture = folder.filePath(QStringLiteral("capture.raw"));
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));
    const bool disk = qgetenv("SDL_AUDIODRIVER") == "disk";

    const QString midi = folder.filePath(QStringLiteral("minute.mid"));
    const QString wave = folder.filePath(QStringLiteral("minute.wav"));
    write(midi, soundfiles::midiTune(60));
    write(wave, soundfiles::wave(60));

    const double memoryBefore = residentMb();
    auto player = makeSdlSoundPlayer();
    // As the Open dialog does: the synthesizer loads while the user picks a file.
    player->prepare();
    wait(1500);
    const double midiFirst = openMs(*player, midi);
    const double memoryAdded = residentMb() - memoryBefore;
    std::vector<double> warm;
    std::vector<double> midiToSound;
    for (int run = 0; run < 7; ++run) {
        if (run > 0)
            warm.push_back(openMs(*player, midi));
        midiToSound.push_back(disk ? firstSoundMs(*player, capture) : -1);
        wait(100);
    }
    // Playing in real time: CPU and the level of the sound.
    const double before = cpuSeconds(RUSAGE_SELF);
    const qint64 capturedBefore = QFileInfo(capture).size();
    wait(playSeconds * 1000);
    const double ourUsed = cpuSeconds(RUSAGE_SELF) - before;
    const double ourCpu = ourUsed / playSeconds;
    const double ourPlayed = disk ? capturedSeconds(capture, capturedBefore, frameBytes()) : 0;
    const double ourCpuPerSound = ourPlayed > 0 ? ourUsed / ourPlayed : -1;
    player->pause();
    wait(1500); // the output closes, and the capture is complete
    QFile captured(capture);
    const QByteArray ours = soundFrom(as16(captured.open(QIODevice::ReadOnly) ? captured.readAll() : QByteArray()),
                                      std::min(playSeconds, 10));

    // Stopped with a file open: nothing should run.
    const double idleCpuBefore = cpuSeconds(RUSAGE_SELF);
    const long long switchesBefore = contextSwitches();
    QThread::sleep(5);
    const double idleCpu = 100 * (cpuSeconds(RUSAGE_SELF) - idleCpuBefore) / 5;
    // The benchmark's own thread sleeps through it; all else is the player's.
    const double idleWakeups = double(contextSwitches() - switchesBefore - 1) / 5;
    const double midiReopenToSound = disk ? firstSoundMs(*player, capture) : -1;
    player->close();

    std::vector<double> waveToSound;
    for (int run = 0; run < 5; ++run) {
        openMs(*player, wave);
        waveToSound.push_back(disk ? firstSoundMs(*player, capture) : -1);
        wait(100);
    }
    player->close();
    player.reset();

    const QByteArray reference
        = soundFrom(fluidsynthRender(midi, folder.filePath(QStringLiteral("fluid.raw"))), std::min(playSeconds, 10));
    const FluidRun fluid
        = fluidsynthRealTime(midi, folder.filePath(QStringLiteral("fluid-rt.raw")), std::min(playSeconds, 50));

    std::printf("MIDI open after the dialog: %.1f ms (output start included); then median %.1f ms\n", midiFirst,
                median(warm));
    std::printf("Play to first sound: MIDI %.1f ms, wave %.1f ms; MIDI with the output reopened %.1f ms\n",
                median(midiToSound), median(waveToSound), midiReopenToSound);
    std::printf("CPU playing MIDI: ours %.2f%% of a core, fluidsynth %.2f%%\n", 100 * ourCpu, 100 * fluid.cpuPerSecond);
    std::printf("Idle, stopped 5 s: %.2f%% CPU, %.1f wakeups/s\n", idleCpu, idleWakeups);
    std::printf("Memory the first MIDI open added: %.1f MB; fluidsynth playing: %.1f MB resident\n", memoryAdded,
                fluid.residentMb);

    figure("midi_open_first_ms", midiFirst, "ms");
    figure("midi_open_warm_ms", median(warm), "ms");
    figure("midi_play_to_sound_ms", median(midiToSound), "ms");
    figure("midi_reopened_play_to_sound_ms", midiReopenToSound, "ms");
    figure("wave_play_to_sound_ms", median(waveToSound), "ms");
    // Per second of the clock where no capture counts the sound played.
    figure("midi_cpu_ratio_to_fluidsynth",
           ourPlayed > 0 ? (fluid.cpuPerSoundSecond > 0 ? ourCpuPerSound / fluid.cpuPerSoundSecond : -1)
                         : (fluid.cpuPerSecond > 0 ? ourCpu / fluid.cpuPerSecond : -1),
           "x");
    figure("idle_cpu_percent", idleCpu, "%");
    figure("idle_wakeups_per_s", idleWakeups, "1/s");
    figure("midi_level_db_vs_fluidsynth",
           reference.isEmpty() || ours.isEmpty() ? 0 : 20 * std::log10(rmsOf(ours) / rmsOf(reference)), "dB");
    figure("midi_memory_added_mb", memoryAdded, "MB");
    figure("midi_memory_ratio_to_fluidsynth", fluid.residentMb > 0 ? memoryAdded / fluid.residentMb : -1, "x");
    return 0;
}
