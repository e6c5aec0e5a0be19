#pragma once

#include "core/Session.h"
#include "forms/ExportRun.h"
#include "forms/LineField.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QRadioButton;

namespace Ui {
class MainWindow;
}

namespace tunewick {

class Dialogs;
class SoundPlayer;
class SoundFontChoice;
class AboutWindow;
class TestPageServer;
struct PlayerStatus;

// The main window: hands what the user does to the Session, which holds the rules, and shows
// what the session yields on the widgets. The session runs its steps in its own order; the
// widgets only follow, with their signals blocked.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The dialogs and the sound player outlive the window.
    MainWindow(Dialogs& dialogs, SoundPlayer& player, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void setAboutWindow(AboutWindow* about) { m_aboutWindow = about; }
    // The soundfonts the Player menu offers, which the preview and an export then use; it
    // outlives the window. Without one the menu offers none and the best bank installed plays.
    void setSoundFontChoice(SoundFontChoice* choice);
    // What "Export Web Audio…" runs; without one the command stays disabled.
    void setWebAudioExporter(WebAudioExporter exporter);

    // Opens a sound file given from outside (the command line, a drop) as Open opens a chosen
    // one; refused, returning false, while Open is hidden (Both on). The path is carried (Text.h).
    bool openSoundFile(const FilePath& path);

    const SnippetState& snippet() const { return m_session.snippet(); }
    const PreferenceLines& preferenceLines() const { return m_session.preferenceLines(); }

protected:
    // Enter presses the focused push button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // While an export runs, closing asks it to stop and closes once it has.
    void closeEvent(QCloseEvent* event) override;

private:
    // The commands of the menu and the buttons.
    void example();
    void clear();
    void saveDefaults();
    void quit();
    void copyToClipboard();
    void showAbout();
    void chooseSoundFile();
    void openChosenFile(const FilePath& path);
    // Stops the player and closes its file; then opens one in it, telling the session, the
    // status and, where it fails, the user.
    void closePlayersFile();
    void openInPlayer(const FilePath& path);

    // The menu bar (MenuBar.cpp): commands for the buttons, and those that have none.
    void connectMenu();
    void updateMenuCommands();
    // A sound file is open, nothing exports yet, and something can.
    bool canExport() const;
    void exportWebAudio();
    void exportEnded(const WebAudioExport& job, bool loop, const std::exception_ptr& error);
    void openHomePage();
    // The soundfont the user picked: the open file plays on it from its start.
    void soundFontChosen(const FilePath& soundFont);
    void webAudioSnippetAgain();
    // Serves a page with the last export's snippet on 127.0.0.1 and opens it in the browser.
    void testInBrowser();

    void connectHandlers();
    // Runs a step of the session with the fields as they stand, then shows what it left, as
    // one undoable step of the snippet box; whatever escapes is shown after that.
    void act(const std::function<void()>& step);
    // Copies the session's view onto the widgets.
    void showSession();
    class ShowSession {
    public:
        explicit ShowSession(MainWindow& window) : m_window(window) {}
        ~ShowSession() { m_window.showSession(); }
        ShowSession(const ShowSession&) = delete;
        ShowSession& operator=(const ShowSession&) = delete;

    private:
        MainWindow& m_window;
    };
    void showStatus(const PlayerStatus& status);
    // Only the checked option of a group is a tab stop, and a covered control is none.
    void updateTabStops();

    const std::unique_ptr<Ui::MainWindow> m_ui;
    Dialogs& m_dialogs;
    AboutWindow* m_aboutWindow = nullptr;
    Session m_session;
    // onlineFolderEdit and localFolderEdit.
    LineField m_onlineField;
    LineField m_localField;
    WebAudioExporter m_exporter;
    SoundFontChoice* m_soundFonts = nullptr;
    // The last export; it goes first, while the window it shows its dialog over still stands.
    std::unique_ptr<ExportRun> m_export;
    bool m_closeWhenExportEnds = false;
    // The test page's web server, while there is one.
    std::unique_ptr<TestPageServer> m_testPage;
};

} // namespace tunewick
