// The main window's menu bar: a command for each button, reachable from the keyboard, and the
// commands that have no button.
#include "forms/MainWindow.h"

#include "core/ExportRules.h"
#include "core/PlayerStatus.h"
#include "core/WebAudioPage.h"
#include "forms/AboutWindow.h"
#include "forms/Accessibility.h"
#include "forms/Dialogs.h"
#include "forms/GuardedHandler.h"
#include "forms/PlayerButtons.h"
#include "forms/SnippetEdit.h"
#include "forms/SoundFontMenu.h"
#include "forms/TestPage.h"
#include "sound/SoundFonts.h"
#include "sound/SoundPlayer.h"
#include "system/TextEncoding.h"
#include "ui_MainWindow.h"

#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>
#include <QUrl>

namespace tunewick {

namespace {

// Gives the menu's shortcuts to the menu, whichever control has the focus: a line edit takes
// Ctrl+E (end of line) and Ctrl+U for itself on X11, and the command would never run there.
// A command that is unavailable leaves its key to the control.
class MenuKeysFirst : public QObject {
public:
    explicit MenuKeysFirst(QWidget* window) : QObject(window)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        for (const QAction* action : parent()->findChildren<QAction*>())
            if (action->isEnabled() && action->shortcuts().contains(pressed)) {
                // Not taken by the control: the shortcut goes to the menu.
                event->ignore();
                return true;
            }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void MainWindow::connectMenu()
{
    // One command for the menu's entry and the window's button: the same step behind the
    // same guard. The entry is available only while the button shows; the button, shown, runs.
    const auto command = [this](QAction* action, QAbstractButton* button, void (MainWindow::*step)()) {
        const auto run = [this, step] { act([this, step] { (this->*step)(); }); };
        connect(action, &QAction::triggered, this, run);
        if (button != nullptr)
            connect(button, &QAbstractButton::clicked, this, run);
    };
    command(m_ui->openSoundFileAction, m_ui->openButton, &MainWindow::chooseSoundFile);
    command(m_ui->exportWebAudioAction, nullptr, &MainWindow::exportWebAudio);
    command(m_ui->saveDefaultsAction, m_ui->saveDefaultsButton, &MainWindow::saveDefaults);
    command(m_ui->quitAction, m_ui->closeButton, &MainWindow::quit);
    command(m_ui->copyToClipboardAction, m_ui->copyButton, &MainWindow::copyToClipboard);
    command(m_ui->exampleAction, m_ui->exampleButton, &MainWindow::example);
    command(m_ui->clearAction, m_ui->clearButton, &MainWindow::clear);
    command(m_ui->homePageAction, nullptr, &MainWindow::openHomePage);
    command(m_ui->webAudioSnippetAction, nullptr, &MainWindow::webAudioSnippetAgain);
    command(m_ui->testInBrowserAction, nullptr, &MainWindow::testInBrowser);
    command(m_ui->aboutAction, m_ui->aboutButton, &MainWindow::showAbout);
    m_ui->playerButtons->setCommands(*m_ui->playAction, *m_ui->pauseAction, *m_ui->stopAction);

    connect(m_ui->playerButtons, &PlayerButtons::buttonsChanged, this, &MainWindow::updateMenuCommands);
    new MenuKeysFirst(this);
    updateMenuCommands();
}

void MainWindow::updateMenuCommands()
{
    // Each acts only while its button shows: Both takes Open away, and Clear lies under
    // Example, where run unseen it would throw away hand edits.
    const SessionView& view = m_session.view();
    m_ui->openSoundFileAction->setEnabled(view.openShown);
    m_ui->exampleAction->setEnabled(view.exampleShown);
    m_ui->clearAction->setEnabled(!view.exampleShown);
    m_ui->exportWebAudioAction->setEnabled(canExport());
    m_ui->webAudioSnippetAction->setEnabled(view.webAudioSnippetAvailable);
    m_ui->testInBrowserAction->setEnabled(view.webAudioSnippetAvailable);
}

void MainWindow::testInBrowser()
{
    const std::optional<ExportedSound>& last = m_session.lastExport();
    if (!last)
        return;
    // The page lies in the export's folder, so it names the files without a folder.
    const QByteArray& path = last->path.bytes();
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    const QByteArray name = path.mid(folder.size());
    const QByteArray page = "<!DOCTYPE html>\r\n<html><head><title>Tunewick test page: " + htmlEscaped(name)
        + "</title></head>\r\n<body>\r\n<p>Click, tap or press a key to start the sound, as a visitor would."
          "</p>\r\n"
        + webAudioSnippet("", name, last->soundFileName, last->loop) + "</body></html>\r\n";
    // The last test's server ends before the next one starts.
    m_testPage.reset();
    m_testPage = std::make_unique<TestPageServer>(
        page,
        std::map<QByteArray, QByteArray>{{name, path}, {webAudioScriptName(name), folder + webAudioScriptName(name)}});
    const QUrl url = m_testPage->url();
    // As the home page: whether a browser opened is not looked at, and the address is told.
    QDesktopServices::openUrl(url);
    m_dialogs.inform(QStringLiteral("Test in Browser"),
                     QStringLiteral("The test page is at %1\nIt is served from %2 until Tunewick closes or "
                                    "the next test starts.")
                         .arg(url.toString(), toUi(folder.isEmpty() ? QByteArray("./") : folder)));
}

void MainWindow::webAudioSnippetAgain()
{
    m_session.webAudioSnippetAgain();
}

bool MainWindow::canExport() const
{
    return m_exporter && m_session.view().exportAvailable;
}

void MainWindow::setWebAudioExporter(WebAudioExporter exporter)
{
    m_exporter = std::move(exporter);
    updateMenuCommands();
}

void MainWindow::exportWebAudio()
{
    if (!canExport())
        return;
    const FilePath input = m_session.openSoundFile();
    const std::optional<ExportTarget> target = m_dialogs.chooseExportFile(proposedExportPath(input));
    if (!target)
        return;
    // A sound file that is itself MP3 or Ogg is offered its own name, which the rules refuse.
    WebAudioExport job = planWebAudioExport(input, target->path, target->format);
    job.setLevel(target->level);
    // What the preview plays on, so the file sounds as heard.
    if (m_soundFonts)
        job.setSoundFont(m_soundFonts->current());
    m_export = std::make_unique<ExportRun>(this, m_exporter, job,
                                           [this, job, loop = target->loop](const std::exception_ptr& error) {
                                               runGuarded(m_dialogs, [&] { exportEnded(job, loop, error); });
                                           });
    m_export->offerWhileRunning(m_ui->quitAction);
    m_session.exportStarted();
    updateMenuCommands();
}

void MainWindow::exportEnded(const WebAudioExport& job, bool loop, const std::exception_ptr& error)
{
    m_session.exportEnded();
    updateMenuCommands();
    if (m_closeWhenExportEnds) {
        close();
        return;
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const ExportCancelled&) {
            // The user asked for it, and nothing was written.
            return;
        }
    }
    // A recompose like any other: one undoable step. The snippet is shown even when its
    // script file could not be written, and the error says why.
    m_session.webAudioExported(job.output(), loop);
    showSession();
    writeWebAudioScript(job, loop);
    announce(*this, QStringLiteral("Exported %1").arg(toUi(job.output().fileName())));
}

void MainWindow::setSoundFontChoice(SoundFontChoice* choice)
{
    m_soundFonts = choice;
    if (!choice)
        return;
    m_ui->playerButtons->soundPlayer()->setSoundFont(choice->current());
    new SoundFontMenu(*m_ui->soundFontMenu, *choice, m_dialogs,
                      [this](const FilePath& soundFont) { soundFontChosen(soundFont); });
}

void MainWindow::soundFontChosen(const FilePath& soundFont)
{
    m_ui->playerButtons->soundPlayer()->setSoundFont(soundFont);
    const FilePath open = m_session.openSoundFile();
    if (open.isEmpty())
        return;
    // Opened again, so that Play starts it on the new bank.
    closePlayersFile();
    openInPlayer(open);
}

void MainWindow::openHomePage()
{
    // As the about window's link does: whether a browser opened is not looked at.
    if (m_aboutWindow)
        QDesktopServices::openUrl(QUrl(m_aboutWindow->homePage()));
}

} // namespace tunewick
