// The window's memory over many opens: the Open dialog made anew each time, a MIDI file and a
// wave file opened in turn, each played and stopped, as the user did.
//
//   window_open_cycles [cycles, default 500]   (QT_QPA_PLATFORM=offscreen, any SDL_AUDIODRIVER)
//
// Prints the resident memory after the first cycle and every hundred, and one figure line.
#include "app/QtDialogs.h"
#include "forms/MainWindow.h"
#include "sound/SoundPlayer.h"
#include "tests/support/SoundFiles.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers the next modal dialog as soon as it shows.
void whenModal(const std::function<void(QWidget*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 500;
    QTemporaryDir folder;
    const QString midi = folder.filePath(QStringLiteral("tune.mid"));
    const QString wave = folder.filePath(QStringLiteral("tone.wav"));
    write(midi, soundfiles::midiTune(30));
    write(wave, soundfiles::wave(30));
    tunewick::QtDialogs dialogs(QStringLiteral("Tunewick"));
    const std::unique_ptr<tunewick::SoundPlayer> player = tunewick::makeSdlSoundPlayer();
    tunewick::MainWindow window(dialogs, *player);
    window.show();
    wait(200);
    double afterFirst = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        for (const QString& file : {midi, wave}) {
            whenModal([&file](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                if (!dialog)
                    std::exit(3);
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            const std::optional<tunewick::FilePath> chosen = dialogs.chooseSoundFile();
            if (!chosen || !window.openSoundFile(*chosen))
                std::exit(4);
            player->play();
            wait(20);
            player->pause();
            wait(5);
        }
        if (cycle == 1 || cycle % 100 == 0) {
            wait(1500); // the output closes after a second without sound
            const double now = residentMb();
            if (cycle == 1)
                afterFirst = now;
            std::printf("after %d cycles: %.1f MB\n", cycle, now);
            std::fflush(stdout);
        }
    }
    std::printf("figure window_open_cycles_rss_growth_mb %.3f MB\n", residentMb() - afterFirst);
    return 0;
}
