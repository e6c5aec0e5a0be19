// Measures the media preview: how long an open takes, how soon Play is heard, and what playing
// costs in CPU beside FluidSynth's own command-line player rendering the same file.
//
//   media_bench [seconds of playback to time, default 20]
//
// Runs headless: SDL's disk driver paces the audio in real time and writes it to a file.
#include "SoundFiles.h"
#include "SoundPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using tunewick::makeSdlSoundPlayer;
using tunewick::SoundPlayer;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// Milliseconds from play() until the capture holds a sample that is not silence.
double firstSoundMs(SoundPlayer& player, const QString& capturePath)
{
    QFile capture(capturePath);
    if (!capture.open(QIODevice::ReadOnly))
        return -1;
    capture.seek(capture.size());
    QElapsedTimer clock;
    player.play();
    clock.start();
    QByteArray fresh;
    while (clock.elapsed() < 2000) {
        fresh += capture.readAll();
        if (soundfiles::level(fresh).peak > 64) {
            return double(clock.nsecsElapsed()) / 1e6;
        }
        QThread::usleep(200);
    }
    return -1;
}

struct Result {
    double coldOpenMs;
    double warmOpenMs;
    double firstSoundMs;
    double cpuPerSecond;
};

Result measure(const QString& file, const QString& capture, int playSeconds)
{
    Result result{};
    std::vector<double> opens;
    std::vector<double> firstSounds;
    for (int run = 0; run < 6; ++run) {
        const bool cold = run == 0;
        static std::unique_ptr<SoundPlayer> player;
        if (cold)
            player = makeSdlSoundPlayer();
        QElapsedTimer clock;
        clock.start();
        if (!player->open(QFile::encodeName(file))) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(player->errorText()));
            std::exit(1);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (cold)
            result.coldOpenMs = ms;
        else
            opens.push_back(ms);
        firstSounds.push_back(firstSoundMs(*player, capture));
        if (run == 5) {
            const double before = cpuSeconds(RUSAGE_SELF);
            QThread::sleep(playSeconds);
            result.cpuPerSecond = (cpuSeconds(RUSAGE_SELF) - before) / playSeconds;
        }
        player->close();
        if (run == 5)
            player.reset();
    }
    result.warmOpenMs = median(opens);
    result.firstSoundMs = median(firstSounds);
    return result;
}

// FluidSynth's command-line player rendering the whole file: CPU seconds per second of sound.
double fluidsynthCpuPerSecond(const QString& midi, const QString& out, double seconds)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const QByteArray command = "fluidsynth -ni -q -r 44100 -F " + QFile::encodeName(out) + " " + kSoundFont + " "
        + QFile::encodeName(midi) + " >/dev/null 2>&1";
    if (std::system(command.constData()) != 0)
        return -1;
    return (cpuSeconds(RUSAGE_CHILDREN) - before) / seconds;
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

// The same player playing in real time through SDL's disk driver, as ours does.
double fluidsynthRealTimeCpuPerSecond(const QString& midi, const QString& out, int seconds)
{
    QProcess fluidsynth;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), out);
    fluidsynth.setProcessEnvironment(environment);
    fluidsynth.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fluidsynth.start(QStringLiteral("fluidsynth"),
                     {QStringLiteral("-ni"), QStringLiteral("-q"), QStringLiteral("-a"), QStringLiteral("sdl2"),
                      QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-z"), QStringLiteral("512"),
                      QString::fromLatin1(kSoundFont), midi});
    if (!fluidsynth.waitForStarted())
        return -1;
    QThread::sleep(2); // start-up and soundfont loading are not playback
    const double before = processCpuSeconds(fluidsynth.processId());
    QThread::sleep(seconds);
    const double used = processCpuSeconds(fluidsynth.processId()) - before;
    fluidsynth.kill();
    fluidsynth.waitForFinished();
    return before < 0 ? -1 : used / seconds;
}

void report(const char* what, const Result& r)
{
    std::printf("%-5s open: first %.1f ms (audio start-up included), then median %.1f ms\n", what, r.coldOpenMs,
                r.warmOpenMs);
    std::printf("%-5s Play to first sound: median %.1f ms\n", what, r.firstSoundMs);
    std::printf("%-5s CPU while playing: %.2f%% of a core\n", what, 100 * r.cpuPerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int playSeconds = argc > 1 ? std::atoi(argv[1]) : 20;
    QTemporaryDir folder;
    const QString capture = folder.filePath(QStringLiteral("capture.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capture));

    const QString midi = folder.filePath(QStringLiteral("minute.mid"));
    const QString wave = folder.filePath(QStringLiteral("minute.wav"));
    write(midi, soundfiles::midiTune(60));
    write(wave, soundfiles::wave(60));

    report("MIDI", measure(midi, capture, playSeconds));
    report("wave", measure(wave, capture, playSeconds));

    const double rendering = fluidsynthCpuPerSecond(midi, folder.filePath(QStringLiteral("fluid.raw")), 60);
    const double realTime = fluidsynthRealTimeCpuPerSecond(midi, folder.filePath(QStringLiteral("fluid-rt.raw")),
                                                           std::min(playSeconds, 50));
    if (rendering < 0 || realTime < 0) {
        std::printf("fluidsynth command-line player not found (Debian package fluidsynth)\n");
        return 0;
    }
    std::printf("fluidsynth, same file and soundfont, rendering to a file: %.2f%% of a core per second of sound\n",
                100 * rendering);
    std::printf("fluidsynth, same file and soundfont, playing in real time through SDL: %.2f%% of a core\n",
                100 * realTime);
    return 0;
}
