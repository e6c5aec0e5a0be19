// A main window exporting a sound file with the real exporter, for the tests that stop it with
// real signals: exporting_window SOUND OUTPUT. Says "exporting" on standard output once the
// export has made headway, and exits 0 when it ended.
#include "forms/MainWindow.h"
#include "sound/SoundPlayer.h"
#include "sound/WebAudio.h"
#include "tests/support/FakeDialogs.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication application(argc, argv);
    tunewick::FakeDialogs dialogs;
    dialogs.nextExportTarget = tunewick::ExportTarget{tunewick::FilePath(argv[2]), tunewick::WebAudioFormat::Mp3};
    const std::unique_ptr<tunewick::SoundPlayer> player = tunewick::makeSdlSoundPlayer();
    tunewick::MainWindow form(dialogs, *player);
    form.setWebAudioExporter(tunewick::exportWebAudio);
    form.show();
    form.openSoundFile(tunewick::FilePath(argv[1]));
    form.findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    QTimer watch;
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
        if (!told && progress && progress->value() >= 5) {
            told = true;
            std::puts("exporting");
            std::fflush(stdout);
        }
        if (!progress)
            application.exit(dialogs.errors.isEmpty() ? 0 : 1);
    });
    watch.start(10);
    return application.exec();
}
