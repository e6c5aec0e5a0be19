#pragma once

#include "core/FilePath.h"

#include <QApplication>

#include <memory>
#include <thread>

namespace tunewick {

class QtDialogs;
class SoundPlayer;
class AboutWindow;
class MainWindow;
class SoundFontChoice;

// The program file's name without folder and extension, first character kept and the rest
// in lower case: TOOLS.EXE gives Tools.
QString applicationTitle(const QString& programFile);

// Opens the command line's sound file as Open would, once the window is up and the start-up
// fill done.
void openWhenShown(MainWindow& form, const FilePath& soundFile);

// Owns the sound player and the two windows: the main window first, then the hidden about window; they are
// destroyed in the reverse order.
class Application {
public:
    // soundFont: the command line's, for this run only; empty for the user's choice.
    Application(int& argc, char** argv, const FilePath& soundFont = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the main window centred on the screen and runs until it closes.
    int run();

    MainWindow& mainWindow() { return *m_mainWindow; }
    AboutWindow& aboutWindow() { return *m_aboutWindow; }
    SoundPlayer& soundPlayer() { return *m_player; }

private:
    // Members go in the reverse order of their declaration: the about window, the main
    // window, the sound player, the dialogs, the bus thread, and last the application they
    // all need. The soundfont's choice outlives the window that shows it.
    QApplication m_qt;
    // Joins the session bus meanwhile; joined itself before the application goes.
    std::jthread m_sessionBus;
    std::unique_ptr<QtDialogs> m_dialogs;
    std::unique_ptr<SoundFontChoice> m_soundFonts;
    std::unique_ptr<SoundPlayer> m_player;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<AboutWindow> m_aboutWindow;
};

} // namespace tunewick
