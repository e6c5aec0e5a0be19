#pragma once

#include "ExportRun.h"
#include "LineField.h"
#include "PreferenceLines.h"
#include "Snippet.h"

#include <QMainWindow>

#include <memory>

class QRadioButton;

namespace Ui {
class PlayForm;
}

namespace tunewick {

class Dialogs;
class SoundPlayer;
class TAboutForm;

// The main window: composes the snippet from its options and keeps the default settings.
//
// Setting a check box or option button from code runs its handler in the middle of the
// handler that set it, as a click would; the handlers rely on that order.
class TPlayForm : public QMainWindow {
    Q_OBJECT

public:
    // The dialogs and the sound player outlive the window.
    TPlayForm(Dialogs& dialogs, SoundPlayer& player, QWidget* parent = nullptr);
    ~TPlayForm() override;
    TPlayForm(const TPlayForm&) = delete;
    TPlayForm& operator=(const TPlayForm&) = delete;

    void setAboutForm(TAboutForm* about) { m_aboutForm = about; }
    // What "Export Web Audio…" runs; without one the command stays disabled.
    void setWebAudioExporter(WebAudioExporter exporter);

    // Opens a sound file given from outside (the command line, a drop) as Open opens a chosen
    // one; refused, returning false, while Open is hidden (Both on). The path is carried (Text.h).
    bool openSoundFile(const QString& path);

    const tunewick::SnippetState& snippet() const { return m_snippet; }
    const tunewick::PreferenceLines& preferenceLines() const { return m_preferenceLines; }

protected:
    // Enter presses the focused push button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // While an export runs, closing asks it to stop and closes once it has.
    void closeEvent(QCloseEvent* event) override;

private:
    // The start-up fill; Clear runs it again.
    void FormCreate();
    void CheckBox1Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void ExampleClick();
    void Button1Click();
    void SaveDefaultClick();
    void ApplyClick();
    void CancelClick();
    void SpeedButton2Click();
    void OpenClick();
    void openChosenFile(const QByteArray& bytes);

    // The menu bar (MenuBar.cpp): commands for the buttons, and those that have none.
    void connectMenu();
    void updateMenuCommands();
    void ExportWebAudioClick();
    void exportEnded(const QByteArray& output, const std::exception_ptr& error);
    void HomePageClick();

    void connectHandlers();
    // A mode other than Both: the folder controls come back and Memo1 shows the new pieces.
    void selectMode(tunewick::MarkupPieces pieces);
    void showComposed();
    QByteArray selectedFolder() const;
    void showStatus(const QString& text, Qt::GlobalColor colour);
    // Only the checked option of a group is a tab stop, and a covered control is none.
    void updateTabStops();

    const std::unique_ptr<Ui::PlayForm> m_ui;
    Dialogs& m_dialogs;
    TAboutForm* m_aboutForm = nullptr;
    tunewick::SnippetState m_snippet;
    tunewick::PreferenceLines m_preferenceLines;
    QByteArray m_startFolder;
    // Edit1 and Edit2.
    LineField m_onlineField;
    LineField m_localField;
    // What a declined Both goes back to.
    QRadioButton* m_modeBeforeBoth;
    WebAudioExporter m_exporter;
    // The last export; it goes first, while the window it shows its dialog over still stands.
    std::unique_ptr<ExportRun> m_export;
    bool m_closeWhenExportEnds = false;
};

} // namespace tunewick
