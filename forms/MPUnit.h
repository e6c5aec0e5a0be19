#pragma once

#include "PreferenceLines.h"
#include "Snippet.h"

#include <QWidget>

#include <memory>

class QRadioButton;

namespace Ui {
class PlayForm;
}

namespace tunewick {

class Dialogs;
class TAboutForm;

// The main window: composes the snippet from its options and keeps the default settings.
//
// Setting a check box or option button from code runs its handler in the middle of the
// handler that set it, as a click would; the handlers rely on that order.
class TPlayForm : public QWidget {
    Q_OBJECT

public:
    explicit TPlayForm(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TPlayForm() override;
    TPlayForm(const TPlayForm&) = delete;
    TPlayForm& operator=(const TPlayForm&) = delete;

    void setAboutForm(TAboutForm* about) { m_aboutForm = about; }

    const tunewick::SnippetState& snippet() const { return m_snippet; }
    const tunewick::PreferenceLines& preferenceLines() const { return m_preferenceLines; }

protected:
    // Enter presses the focused push button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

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
    // What a declined Both goes back to.
    QRadioButton* m_modeBeforeBoth;
};

} // namespace tunewick
