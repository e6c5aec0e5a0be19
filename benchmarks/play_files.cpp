// Plays real sound files through the program's player, as the preview would, and tells what was
// heard: which files opened, which were audible, which clipped, which ended with a notice.
//
//   play_files [--seconds N] [--to-end SECONDS] FILE_OR_FOLDER...
//
// Runs headless through SDL's disk driver. Each file plays for at most N seconds, 2 unless told. Prints one
// line a file ("file KIND opened|failed PEAK FULL_SCALE_SAMPLES NOTICE_MS PATH [TEXT]"), then
// "figure NAME VALUE UNIT" lines. With --to-end, a file whose sound (as the export's source
// pulls it, as fast as it decodes) lasts at most that long plays to its end instead, and counts
// as ending on time when the end notice comes within 0.3 s of its length.
#include "sound/SampleSource.h"
#include "sound/SoundPlayer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList soundFiles(const QStringList& arguments)
{
    static const QStringList kSuffixes{QStringLiteral("mid"), QStringLiteral("midi"), QStringLiteral("kar"),
                                       QStringLiteral("rmi"), QStringLiteral("wav"),  QStringLiteral("ogg"),
                                       QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("mp3"),
                                       QStringLiteral("flac")};
    QStringList files;
    for (const QString& argument : arguments) {
        if (QFileInfo(argument).isFile()) {
            files << argument;
            continue;
        }
        QDirIterator entries(argument, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString file = entries.next();
            if (kSuffixes.contains(QFileInfo(file).suffix().toLower()))
                files << file;
        }
    }
    files.sort();
    return files;
}

// The output is fed floats, which the disk driver writes as they are; run against a build whose
// output takes 16-bit samples, set TUNEWICK_BENCH_CAPTURE=s16.
QByteArray soundfiles16(const QByteArray& floats)
{
    if (qgetenv("TUNEWICK_BENCH_CAPTURE") == "s16")
        return floats;
    QByteArray samples(floats.size() / 4 * 2, '\0');
    for (qsizetype i = 0; i < floats.size() / 4; ++i) {
        const float sample = qFromLittleEndian<float>(floats.constData() + 4 * i);
        qToLittleEndian<qint16>(qint16(std::lrint(std::clamp(double(sample) * 32768.0, -32768.0, 32767.0))),
                                samples.data() + 2 * i);
    }
    return samples;
}

// Seconds of sound in the file, as the export's source gives them; -1 when it gives none.
double soundSeconds(const QByteArray& path)
{
    try {
        const std::unique_ptr<tunewick::SampleSource> source = tunewick::openSampleSource(path);
        std::vector<float> samples;
        qint64 frames = 0;
        while (source->pull(samples))
            frames += qint64(samples.size() / 2);
        return double(frames) / 44100;
    } catch (...) {
        return -1;
    }
}

bool isMidi(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString capturePath = folder.filePath(QStringLiteral("capture.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(capturePath));
    QStringList arguments = application.arguments().mid(1);
    int playMs = 2000;
    double toEndSeconds = 0;
    while (arguments.size() > 1 && arguments.first().startsWith(QStringLiteral("--"))) {
        if (arguments.first() == QStringLiteral("--seconds"))
            playMs = int(arguments.at(1).toDouble() * 1000);
        else if (arguments.first() == QStringLiteral("--to-end"))
            toEndSeconds = arguments.at(1).toDouble();
        arguments = arguments.mid(2);
    }
    const QStringList files = soundFiles(arguments);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: play_files [--seconds N] FILE_OR_FOLDER...\n");
        return 2;
    }

    auto player = tunewick::makeSdlSoundPlayer();
    player->prepare();
    int notices = 0;
    player->setFinishedHandler([&notices] { ++notices; });
    QMap<QString, int> failures;
    int opened = 0;
    int audible = 0;
    int clipped = 0;
    int ended = 0;
    int midiFiles = 0;
    int midiClipped = 0;
    int playedToEnd = 0;
    int endedOnTime = 0;
    for (const QString& path : files) {
        const bool midi = isMidi(path);
        midiFiles += midi ? 1 : 0;
        if (!player->open(tunewick::FilePath(QFile::encodeName(path)))) {
            ++failures[player->errorText()];
            std::printf("file %s failed - - - %s %s\n", midi ? "midi" : "other", qPrintable(path),
                        qPrintable(player->errorText()));
            continue;
        }
        ++opened;
        const double length = toEndSeconds > 0 ? soundSeconds(QFile::encodeName(path)) : -1;
        const bool toEnd = length >= 0 && length <= toEndSeconds;
        const qint64 before = QFileInfo(capturePath).size();
        const int noticesBefore = notices;
        QElapsedTimer clock;
        player->play();
        clock.start();
        double noticeMs = -1;
        while (clock.elapsed() < (toEnd ? qint64(length * 1000) + 3000 : playMs)) {
            wait(10);
            if (notices > noticesBefore) {
                noticeMs = double(clock.elapsed());
                break;
            }
        }
        player->pause();
        QFile capture(capturePath);
        QByteArray heard;
        if (capture.open(QIODevice::ReadOnly)) {
            // A reopened output starts the file anew.
            if (capture.size() >= before)
                capture.seek(before);
            heard = soundfiles16(capture.readAll());
        }
        int peak = 0;
        int fullScale = 0;
        for (qsizetype at = 0; at + 2 <= heard.size(); at += 2) {
            const int sample = qFromLittleEndian<qint16>(heard.constData() + at);
            peak = std::max(peak, std::abs(sample));
            fullScale += sample >= 32767 || sample <= -32767 ? 1 : 0;
        }
        audible += peak > 64 ? 1 : 0;
        clipped += fullScale > 0 ? 1 : 0;
        midiClipped += midi && fullScale > 0 ? 1 : 0;
        ended += noticeMs >= 0 ? 1 : 0;
        playedToEnd += toEnd ? 1 : 0;
        const bool onTime = toEnd && noticeMs >= 0 && std::abs(noticeMs / 1000 - length) <= 0.3;
        endedOnTime += onTime ? 1 : 0;
        std::printf("file %s opened %d %d %.0f %s", midi ? "midi" : "other", peak, fullScale, noticeMs,
                    qPrintable(path));
        if (toEnd)
            std::printf(" length %.2f s, %s", length, onTime ? "on time" : "NOT on time");
        std::printf("\n");
        std::fflush(stdout);
    }
    player->close();
    for (auto failure = failures.cbegin(); failure != failures.cend(); ++failure)
        std::printf("failed %d: %s\n", failure.value(), qPrintable(failure.key()));
    std::printf("figure files_tried %lld files\n", static_cast<long long>(files.size()));
    std::printf("figure files_midi %d files\n", midiFiles);
    std::printf("figure files_opened %d files\n", opened);
    std::printf("figure files_audible %d files\n", audible);
    std::printf("figure files_full_scale %d files\n", clipped);
    std::printf("figure files_midi_full_scale %d files\n", midiClipped);
    std::printf("figure files_ended_in_play_time %d files\n", ended);
    if (toEndSeconds > 0) {
        std::printf("figure files_played_to_the_end %d files\n", playedToEnd);
        std::printf("figure files_ended_on_time %d files\n", endedOnTime);
    }
    return 0;
}
