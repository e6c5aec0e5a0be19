#include "forms/MainWindow.h"

#include "core/PlayerStatus.h"
#include "forms/AboutWindow.h"
#include "forms/Accessibility.h"
#include "forms/Dialogs.h"
#include "forms/Drop.h"
#include "forms/Frame.h"
#include "forms/Glyphs.h"
#include "forms/GuardedHandler.h"
#include "forms/PlayerButtons.h"
#include "forms/SnippetEdit.h"
#include "forms/TestPage.h"
#include "system/TextEncoding.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QSignalBlocker>

namespace tunewick {

MainWindow::MainWindow(Dialogs& dialogs, SoundPlayer& player, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    m_ui->playerButtons->setSoundPlayer(player);
    connect(m_ui->playerButtons, &PlayerButtons::outputProblemChanged, this,
            [this](const QString& problem) { showStatus(statusOfOutput(problem)); });
    m_onlineField.attach(m_ui->onlineFolderEdit);
    m_localField.attach(m_ui->localFolderEdit);
    m_ui->openButton->setIcon(folderGlyph());
    m_ui->greyedOpenButton->setIcon(greyFolderGlyph());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    keepFrame(*this, Frame::MenuAndClose);
    // The client area is fixed; the window is as large as it and whatever bars sit around it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Labels size themselves to their text.
    m_ui->statusLabel->adjustSize();
    connectHandlers();
    connectMenu();
    // Sized with the menu bar now, so it is centred at its real size.
    layout()->activate();
    setShownChildrenRole(*this, QAccessible::Window);
    // The area under the menu bar that holds the form's controls.
    setShownChildrenRole(*centralWidget(), QAccessible::Client);
    installAccessibility(*this);
    new SoundFileDrop(
        *this, {m_ui->onlineFolderEdit, m_ui->localFolderEdit, m_ui->snippetEdit, m_ui->snippetEdit->viewport()},
        [this] { return m_session.view().openShown; }, [this](const FilePath& path) { openSoundFile(path); });

    act([this] { m_session.start(); });
    // The first fill is where editing starts, not a step Undo can take back.
    m_ui->snippetEdit->document()->clearUndoRedoStacks();
    // The focus starts where no control shows it.
    m_ui->localFolderFrame->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::connectHandlers()
{
    // An option runs its step when it becomes checked, by a click; the check box on every change.
    const auto onChecked = [this](QRadioButton* option, const std::function<void()>& step) {
        connect(option, &QRadioButton::toggled, this, [this, step](bool checked) {
            if (checked)
                act(step);
        });
    };
    connect(m_ui->includeFolderBox, &QCheckBox::toggled, this,
            [this](bool checked) { act([this, checked] { m_session.setIncludeFolder(checked); }); });
    onChecked(m_ui->onlineOption, [this] { m_session.chooseSource(FolderSource::Online); });
    onChecked(m_ui->localOption, [this] { m_session.chooseSource(FolderSource::Local); });
    const auto chooseMode = [this](SnippetMode mode) {
        return [this, mode] {
            m_session.chooseMode(mode, [this](const QString& question) { return m_dialogs.confirm(question); });
        };
    };
    onChecked(m_ui->bgsoundOption, chooseMode(SnippetMode::Bgsound));
    onChecked(m_ui->embedOption, chooseMode(SnippetMode::Embed));
    onChecked(m_ui->bothOption, chooseMode(SnippetMode::Both));
}

void MainWindow::act(const std::function<void()>& step)
{
    const SnippetEditBlock oneUndoStep(*m_ui->snippetEdit);
    runGuarded(m_dialogs, [this, &step] {
        m_session.setFolderFields(m_onlineField.bytes(), m_localField.bytes());
        // Shown also when the step fails half-way, before its error is.
        const ShowSession showAtEnd(*this);
        step();
    });
}

void MainWindow::showSession()
{
    const SessionView& view = m_session.view();
    // The widgets follow the session; their own signals would hand the change straight back.
    const QSignalBlocker include(m_ui->includeFolderBox);
    const QSignalBlocker online(m_ui->onlineOption);
    const QSignalBlocker local(m_ui->localOption);
    const QSignalBlocker bgsound(m_ui->bgsoundOption);
    const QSignalBlocker embed(m_ui->embedOption);
    const QSignalBlocker both(m_ui->bothOption);
    m_ui->includeFolderBox->setChecked(view.includeFolder);
    (view.source == FolderSource::Online ? m_ui->onlineOption : m_ui->localOption)->setChecked(true);
    switch (view.mode) {
    case SnippetMode::Bgsound:
        m_ui->bgsoundOption->setChecked(true);
        break;
    case SnippetMode::Embed:
        m_ui->embedOption->setChecked(true);
        break;
    case SnippetMode::Both:
        m_ui->bothOption->setChecked(true);
        break;
    }
    m_ui->includeFolderBox->setEnabled(view.folderControlsEnabled);
    m_ui->onlineOption->setEnabled(view.folderControlsEnabled);
    m_ui->localOption->setEnabled(view.folderControlsEnabled);
    m_ui->openButton->setVisible(view.openShown);
    m_ui->exampleButton->setVisible(view.exampleShown);
    if (const std::optional<FolderFields> fields = m_session.takeFilledFields()) {
        m_onlineField.fill(fields->online);
        m_localField.fill(fields->local);
    }
    if (const std::optional<QByteArray> text = m_session.takeSnippetText())
        replaceSnippetText(*m_ui->snippetEdit, toUi(*text));
    // Qt reads "[*]" as the place of its modified mark; doubled, it shows as written.
    setWindowTitle(toUi(m_session.caption()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    updateMenuCommands();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next)
{
    updateTabStops();
    return QMainWindow::focusNextPrevChild(next);
}

void MainWindow::updateTabStops()
{
    // Qt makes the option that last had the focus the group's tab stop; here it is the
    // checked one. Arrow keys still move within the group.
    for (QRadioButton* option : findChildren<QRadioButton*>())
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    // Clear lies under Example: reached while covered, Space would run it unseen.
    m_ui->clearButton->setFocusPolicy(m_ui->exampleButton->isVisible() ? Qt::NoFocus : Qt::StrongFocus);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_export && m_export->isRunning()) {
        m_closeWhenExportEnds = true;
        m_export->cancel();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::example()
{
    m_session.example();
}

void MainWindow::saveDefaults()
{
    m_session.saveDefaults();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::clear()
{
    // The focus stays where it can be seen: on Example, which Clear brings back over itself.
    if (m_ui->clearButton->hasFocus()) {
        m_ui->exampleButton->show();
        m_ui->exampleButton->setFocus();
    }
    m_session.clear();
}

void MainWindow::copyToClipboard()
{
    m_ui->snippetEdit->selectAll();
    m_ui->snippetEdit->copy();
}

void MainWindow::showAbout()
{
    if (m_aboutWindow)
        m_aboutWindow->exec();
}

void MainWindow::showStatus(const PlayerStatus& status)
{
    QPalette palette = m_ui->statusLabel->palette();
    palette.setColor(QPalette::WindowText, status.problem ? Qt::red : Qt::blue);
    m_ui->statusLabel->setPalette(palette);
    m_ui->statusLabel->setText(status.text);
    // Its change of name is read only while the reader is on it.
    announce(*this, status.text);
    // A line of its own above the buttons; a longer text wraps, growing upwards from them.
    QLabel* label = m_ui->statusLabel;
    constexpr int kLeft = 15;
    constexpr int kTop = 15;
    constexpr int kButtonsTop = 40;
    const int width = label->parentWidget()->width() - kLeft - 5;
    label->setWordWrap(false);
    label->adjustSize();
    if (label->width() <= width) {
        label->move(kLeft, kTop);
        return;
    }
    // Never over the buttons; the engine's reasons are short enough for two lines.
    label->setWordWrap(true);
    const int height = std::min(label->heightForWidth(width), kButtonsTop - kTop + 3);
    label->setGeometry(kLeft, kButtonsTop - 2 - height, width, height);
}

void MainWindow::chooseSoundFile()
{
    // The synthesizer loads while the user picks a file.
    m_ui->playerButtons->prepare();
    const std::optional<FilePath> chosen = m_dialogs.chooseSoundFile();
    if (chosen)
        openChosenFile(*chosen);
}

bool MainWindow::openSoundFile(const FilePath& path)
{
    if (!m_session.view().openShown)
        return false;
    act([this, &path] { openChosenFile(path); });
    return true;
}

void MainWindow::openChosenFile(const FilePath& path)
{
    closePlayersFile();
    // The name, caption and snippet stand even if the file cannot be opened.
    m_session.soundFileChosen(path);
    showSession();
    openInPlayer(path);
}

void MainWindow::closePlayersFile()
{
    PlayerButtons* player = m_ui->playerButtons;
    if (player->isPlaying())
        player->stopKeepingPlace();
    player->closeFile();
}

void MainWindow::openInPlayer(const FilePath& path)
{
    PlayerButtons* player = m_ui->playerButtons;
    const bool opened = player->open(path);
    m_session.soundFileOpened(opened);
    updateMenuCommands();
    if (!opened) {
        m_dialogs.warn(openFailureWarning(player->errorMessage()));
        showStatus(statusAfterFailedOpen());
        return;
    }
    // Loaded even without sound; the status then says why there is none.
    showStatus(statusAfterOpening(player->outputProblem()));
}

} // namespace tunewick
