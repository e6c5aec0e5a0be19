// Exporting a MIDI file to Ogg Vorbis and MP3 beside FluidSynth's own offline render followed by
// oggenc or lame, on the same file and soundfont, in one run; the level and length of the two;
// the export's peak memory for the file and for one ten times as long; how long Cancel takes to
// be answered at points of a MIDI export, a long low-rate wave and a damaged MIDI file of hours
// of rests; and the export against what Play lets the user hear, captured by SDL's disk driver
// (in real time: the file's length again).
//   export_bench [FILE.mid]   (without a file: a generated minute of chords)
// Needs the Debian packages fluidsynth, vorbis-tools and lame. Ends with `figure NAME VALUE UNIT`
// lines.
#include "sound/FluidSynth.h"
#include "sound/SoundPlayer.h"
#include "sound/WebAudio.h"
#include "tests/support/SoundFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;

struct Sound {
    double seconds = 0;
    double rmsDb = 0;
};

// Length of the whole file, level of its first limit seconds.
Sound measure(const QByteArray& path, double limit = 1e9)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.constData(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<float> block(4096 * std::size_t(info.channels));
    double sum = 0;
    qint64 frames = 0;
    const auto limitFrames = qint64(limit * info.samplerate);
    qint64 counted = 0;
    while (const sf_count_t got = sf_readf_float(file, block.data(), 4096)) {
        const sf_count_t used = std::clamp<sf_count_t>(limitFrames - frames, 0, got);
        for (sf_count_t i = 0; i < used * info.channels; ++i)
            sum += double(block[i]) * block[i];
        counted += used;
        frames += got;
    }
    sf_close(file);
    const double samples = double(std::max<qint64>(counted * info.channels, 1));
    return {double(frames) / info.samplerate, 10 * std::log10(sum / samples + 1e-30)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Plays the file through the program's player to its end notice and returns the 16-bit
// stereo the disk driver had written by then, from its first sound on (the output opens before
// Play). The output stays open from the open to the end, so the capture is one take.
QByteArray playedToTheEnd(const QByteArray& midi, const QByteArray& capture)
{
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", capture);
    const auto player = tunewick::makeSdlSoundPlayer();
    bool finished = false;
    qint64 capturedAtNotice = 0;
    player->setFinishedHandler([&] {
        finished = true;
        capturedAtNotice = QFile(QString::fromLocal8Bit(capture)).size();
    });
    if (!player->open(tunewick::FilePath(midi))) {
        std::fprintf(stderr, "cannot play %s: %s\n", midi.constData(), qPrintable(player->errorText()));
        std::exit(1);
    }
    player->play();
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    QFile file(QString::fromLocal8Bit(capture));
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray all = soundfiles::capture16(file.read(capturedAtNotice));
    qsizetype first = 0;
    while (first + 2 <= all.size() && qFromLittleEndian<qint16>(all.constData() + first) == 0)
        first += 2;
    return all.mid(first & ~qsizetype(3));
}

// The peak resident memory of an export run alone: this program again, in a fresh process
// that does nothing else (a fork would inherit the synthesizer's thread pool half alive).
double exportPeakRssMb(const QByteArray& input, const QByteArray& output)
{
    QByteArray self = "/proc/self/exe";
    QByteArray option = "--export-only";
    QByteArray in = input;
    QByteArray out = output;
    char* arguments[] = {self.data(), option.data(), in.data(), out.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    if (::posix_spawn(&child, self.constData(), nullptr, nullptr, arguments, environ) != 0
        || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the export of %s failed in its own process\n", input.constData());
        std::exit(1);
    }
    return double(usage.ru_maxrss) / 1024;
}

// Milliseconds from asking an export to stop, after the delay given, to the export's return.
double cancelAnswerMs(const QByteArray& input, const QByteArray& output, int delayMs)
{
    std::atomic<bool> stop = false;
    std::chrono::steady_clock::time_point asked;
    std::chrono::steady_clock::time_point returned;
    std::thread exporting([&] {
        try {
            tunewick::exportWebAudio(tunewick::planWebAudioExport(tunewick::FilePath(input), tunewick::FilePath(output),
                                                                  tunewick::WebAudioFormat::OggVorbis),
                                     [&](double) { return !stop.load(); });
        } catch (...) {
        }
        returned = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    asked = std::chrono::steady_clock::now();
    stop = true;
    exporting.join();
    return std::max(0.0, std::chrono::duration<double, std::milli>(returned - asked).count());
}

// A 16-bit mono wave at 8 kHz of the given minutes of a tone: many seconds of sound for every
// step the fraction moves.
void writeLowRateWave(const QByteArray& path, int minutes)
{
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
    std::vector<float> second(8000);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = float(0.3 * std::sin(double(i) * 0.3));
    for (int i = 0; i < minutes * 60; ++i)
        sf_writef_float(file, second.data(), sf_count_t(second.size()));
    sf_close(file);
}

double kbitPerSecond(const QByteArray& path, double seconds)
{
    return double(QFile(QString::fromLocal8Bit(path)).size()) * 8 / 1000 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--export-only") == 0) {
        try {
            tunewick::exportWebAudio(tunewick::planWebAudioExport(tunewick::FilePath(argv[2]),
                                                                  tunewick::FilePath(argv[3]),
                                                                  tunewick::WebAudioFormat::OggVorbis),
                                     [](double) { return true; });
        } catch (...) {
            return 1;
        }
        return 0;
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QByteArray work = QFile::encodeName(folder.path());
    QByteArray midi = argc > 1 ? QByteArray(argv[1]) : work + "/tune.mid";
    if (argc <= 1) {
        QFile file(QString::fromLocal8Bit(midi));
        if (!file.open(QIODevice::WriteOnly) || file.write(soundfiles::midiTune(60)) < 0)
            return 1;
    }
    const QByteArray soundFont = tunewick::findSoundFont();
    std::printf("file %s, soundfont %s\n", midi.constData(), soundFont.constData());

    const QByteArray ours = work + "/ours.ogg";
    const QByteArray oursMp3 = work + "/ours.mp3";
    const QByteArray referenceWave = work + "/reference.wav";
    const QByteArray reference = work + "/reference.ogg";
    const QByteArray referenceMp3 = work + "/reference.mp3";
    std::vector<double> oursSeconds;
    std::vector<double> referenceSeconds;
    std::vector<double> oursMp3Seconds;
    std::vector<double> referenceMp3Seconds;
    const QStringList render = {"-ni",
                                "-q",
                                "-F",
                                QString::fromLocal8Bit(referenceWave),
                                QString::fromLocal8Bit(soundFont),
                                QString::fromLocal8Bit(midi)};
    // Taken in turns, so that a slower moment of the machine weighs on both alike.
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        tunewick::exportWebAudio(tunewick::planWebAudioExport(tunewick::FilePath(midi), tunewick::FilePath(ours),
                                                              tunewick::WebAudioFormat::OggVorbis),
                                 [](double) { return true; });
        oursSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        if (!run("fluidsynth", render)
            || !run(
                "oggenc",
                {"-Q", "-q", "5", "-o", QString::fromLocal8Bit(reference), QString::fromLocal8Bit(referenceWave)})) {
            std::fprintf(stderr, "fluidsynth or oggenc failed (install fluidsynth and vorbis-tools)\n");
            return 1;
        }
        referenceSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        tunewick::exportWebAudio(tunewick::planWebAudioExport(tunewick::FilePath(midi), tunewick::FilePath(oursMp3),
                                                              tunewick::WebAudioFormat::Mp3),
                                 [](double) { return true; });
        oursMp3Seconds.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        if (!run("fluidsynth", render)
            || !run("lame",
                    {"--quiet", "-b", "160", QString::fromLocal8Bit(referenceWave),
                     QString::fromLocal8Bit(referenceMp3)})) {
            std::fprintf(stderr, "fluidsynth or lame failed (install fluidsynth and lame)\n");
            return 1;
        }
        referenceMp3Seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }

    // Memory: the file, and ten times as long.
    const QByteArray longMidi = work + "/long.mid";
    {
        QFile file(QString::fromLocal8Bit(longMidi));
        if (!file.open(QIODevice::WriteOnly) || file.write(soundfiles::midiTune(600)) < 0)
            return 1;
    }
    const double peakRss = exportPeakRssMb(midi, work + "/rss.ogg");
    const double longPeakRss = exportPeakRssMb(longMidi, work + "/rss-long.ogg");

    // Cancel at points of the export, from its opening on.
    const QByteArray lowRate = work + "/low-rate.wav";
    writeLowRateWave(lowRate, 60);
    // One note, then two hours of rest before the end of track: silence to render.
    const QByteArray rests = work + "/rests.mid";
    {
        QFile file(QString::fromLocal8Bit(rests));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(
                   QByteArray::fromHex("4D546864000000060000000100604D54726B0000000F00903C648140803C40D4B000FF2F00"))
                < 0)
            return 1;
    }
    double cancelMax = 0;
    for (const QByteArray& input : {midi, lowRate, rests})
        for (const int delay : {0, 5, 30, 100, 400, 1500})
            cancelMax = std::max(cancelMax, cancelAnswerMs(input, work + "/cancelled.ogg", delay));

    // The level over the part both have: FluidSynth's player goes on while any note sounds.
    const double common = std::min(measure(ours).seconds, measure(referenceWave).seconds);
    const Sound oursSound = measure(ours, common);
    const Sound referenceSound = measure(referenceWave, common);
    const double oursTime = median(oursSeconds);
    const double referenceTime = median(referenceSeconds);
    const double minutes = oursSound.seconds / 60; // the music and its release
    const double oursMp3Time = median(oursMp3Seconds);
    const double referenceMp3Time = median(referenceMp3Seconds);
    std::printf("ours %.3f s, fluidsynth -F + oggenc %.3f s (medians of %d)\n", oursTime, referenceTime, kRuns);
    std::printf("ours %.3f s, fluidsynth -F + lame -b 160 %.3f s (medians of %d)\n", oursMp3Time, referenceMp3Time,
                kRuns);
    std::printf("figure export_time_ratio %.3f x\n", oursTime / referenceTime);
    std::printf("figure export_mp3_time_ratio %.3f x\n", oursMp3Time / referenceMp3Time);
    std::printf("figure export_peak_rss_mb %.1f MB\n", peakRss);
    std::printf("figure export_peak_rss_ten_times_longer_mb %.1f MB\n", longPeakRss);
    std::printf("figure export_cancel_answer_max_ms %.1f ms\n", cancelMax);
    std::printf("figure export_ogg_seconds_per_music_minute %.3f s\n", oursTime / minutes);
    std::printf("figure fluidsynth_oggenc_seconds_per_music_minute %.3f s\n", referenceTime / minutes);
    std::printf("figure export_level_db_vs_fluidsynth %.2f dB\n", oursSound.rmsDb - referenceSound.rmsDb);
    std::printf("figure export_length_s %.3f s\n", oursSound.seconds);
    std::printf("figure fluidsynth_length_s %.3f s\n", referenceSound.seconds);
    std::printf("figure export_ogg_kbit_per_s %.1f kbit/s\n", kbitPerSecond(ours, oursSound.seconds));
    std::printf("figure fluidsynth_oggenc_kbit_per_s %.1f kbit/s\n", kbitPerSecond(reference, referenceSound.seconds));
    std::printf("figure export_mp3_kbit_per_s %.1f kbit/s\n", kbitPerSecond(oursMp3, measure(oursMp3).seconds));

    const QByteArray heard = playedToTheEnd(midi, work + "/capture.raw");
    const double heardSeconds = double(heard.size()) / 4 / 44100;
    double heardSum = 0;
    const qsizetype commonSamples = std::min(heard.size() / 2, qsizetype(oursSound.seconds * 44100) * 2);
    for (qsizetype i = 0; i < commonSamples; ++i) {
        const double sample = qFromLittleEndian<qint16>(heard.constData() + 2 * i) / 32768.0;
        heardSum += sample * sample;
    }
    const double heardDb = 10 * std::log10(heardSum / double(std::max<qsizetype>(commonSamples, 1)) + 1e-30);
    std::printf("preview heard %.3f s at %.2f dB, export %.3f s at %.2f dB\n", heardSeconds, heardDb, oursSound.seconds,
                measure(ours).rmsDb);
    std::printf("figure export_vs_preview_rms_db %.2f dB\n", measure(ours).rmsDb - heardDb);
    std::printf("figure export_vs_preview_length_s %.3f s\n", oursSound.seconds - heardSeconds);
    return 0;
}
