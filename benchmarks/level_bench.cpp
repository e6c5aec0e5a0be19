// How soon after a MIDI file opens the preview knows its loudness, so that the first Play is
// already at the export's level: the time from open() to the measure, per file and at most.
//   level_bench FILE...   (SDL_AUDIODRIVER=dummy is enough)
#include "sound/SoundPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<tunewick::SoundPlayer> player = tunewick::makeSdlSoundPlayer();
    player->prepare();
    std::vector<double> times;
    for (int i = 1; i < argc; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!player->open(tunewick::FilePath(argv[i]))) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qPrintable(player->errorText()));
            continue;
        }
        while (!player->isLevelMeasured() && clock.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        std::printf("%s %.0f ms\n", argv[i], ms);
        player->close();
    }
    if (times.empty())
        return 1;
    std::sort(times.begin(), times.end());
    std::printf("figure preview_level_median_ms %.0f ms\n", times[times.size() / 2]);
    std::printf("figure preview_level_max_ms %.0f ms\n", times.back());
    return 0;
}
