// The window's side of the program, built as a module of its own that the program loads only
// when a window is wanted: the command line then maps no window library.
#include "app/Application.h"
#include "app/WindowModule.h"

#include <QGuiApplication>

extern "C" __attribute__((visibility("default"))) int
tunewickRunWindow(int& argc, char** argv, const tunewick::FilePath& soundFile, const tunewick::FilePath& soundFont)
{
    // Wayland compositors find the icon and name through the desktop entry, named by the
    // AppStream id.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.pellmoor.tunewick"));
    tunewick::Application application(argc, argv, soundFont);
    if (!soundFile.isEmpty())
        tunewick::openWhenShown(application.mainWindow(), soundFile);
    return application.run();
}

// Checked here, where both sides see it: the entry has the type the program calls.
static_assert(std::is_same_v<decltype(&tunewickRunWindow), tunewick::RunWindow>);
