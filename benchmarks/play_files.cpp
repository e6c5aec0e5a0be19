// Plays real sound files through the program's player, as the preview would, and tells what was
// heard: which files opened, which were audible, which clipped, which ended with a notice.
//
//   play_files [--seconds N] FILE_OR_FOLDER...
//
// Runs headless through SDL's disk driver. Each file plays for at most N seconds, 2 unless told. Prints one
// line a file ("file KIND opened|failed PEAK FULL_SCALE_SAMPLES NOTICE_MS PATH [TEXT]"), then
// "figure NAME VALUE UNIT" lines.
#include "SoundPlayer.h"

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
    if (arguments.size() > 1 && arguments.first() == QStringLiteral("--seconds")) {
        playMs = int(arguments.at(1).toDouble() * 1000);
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
    for (const QString& path : files) {
        const bool midi = isMidi(path);
        midiFiles += midi ? 1 : 0;
        if (!player->open(QFile::encodeName(path))) {
            ++failures[player->errorText()];
            std::printf("file %s failed - - - %s %s\n", midi ? "midi" : "other", qPrintable(path),
                        qPrintable(player->errorText()));
            continue;
        }
        ++opened;
        const qint64 before = QFileInfo(capturePath).size();
        const int noticesBefore = notices;
        QElapsedTimer clock;
        player->play();
        clock.start();
        double noticeMs = -1;
        while (clock.elapsed() < playMs) {
            wait(10);
            if (notices > noticesBefore) {
                noticeMs = double(clock.elapsed());
                break;
            }
        }
        player->stop();
        QFile capture(capturePath);
        QByteArray heard;
        if (capture.open(QIODevice::ReadOnly)) {
            // A reopened output starts the file anew.
            if (capture.size() >= before)
                capture.seek(before);
            heard = capture.readAll();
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
        std::printf("file %s opened %d %d %.0f %s\n", midi ? "midi" : "other", peak, fullScale, noticeMs,
                    qPrintable(path));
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
    return 0;
}
