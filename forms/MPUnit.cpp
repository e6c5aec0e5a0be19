#include "MPUnit.h"

#include "Accessibility.h"
#include "Dialogs.h"
#include "Drop.h"
#include "Glyphs.h"
#include "Guard.h"
#include "MediaPlayer.h"
#include "Memo.h"
#include "Text.h"
#include "about.h"
#include "ui_MPUnit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>

using tunewick::MarkupPieces;
using tunewick::StartValues;

namespace tunewick {

TPlayForm::TPlayForm(Dialogs& dialogs, SoundPlayer& player, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::PlayForm>())
    , m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    m_ui->MediaPlayer1->setSoundPlayer(player);
    connect(m_ui->MediaPlayer1, &TMediaPlayer::outputProblemChanged, this, [this](const QString& problem) {
        if (problem.isEmpty())
            showStatus(QStringLiteral("Media loaded..."), Qt::blue);
        else
            showStatus(problem, Qt::red);
    });
    m_onlineField.attach(m_ui->Edit1);
    m_localField.attach(m_ui->Edit2);
    m_ui->Open->setIcon(folderGlyph());
    m_ui->SpeedButton1->setIcon(greyFolderGlyph());
    // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): the button exists once setupUi has run.
    m_modeBeforeBoth = m_ui->RadioButton1;
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The client area is fixed; the window is as large as it and whatever bars sit around it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Labels size themselves to their text.
    m_ui->Label1->adjustSize();
    connectHandlers();
    connectMenu();
    // Sized with the menu bar now, so it is centred at its real size.
    layout()->activate();
    installAccessibility(*this);
    new SoundFileDrop(
        *this, {m_ui->Edit1, m_ui->Edit2, m_ui->Memo1, m_ui->Memo1->viewport()},
        [this] { return !m_ui->Open->isHidden(); }, [this](const QString& path) { openSoundFile(path); });

    runGuarded(m_dialogs, [this] { FormCreate(); });
    // The first fill is where editing starts, not a step Undo can take back.
    m_ui->Memo1->document()->clearUndoRedoStacks();
    // The focus starts where no control shows it.
    m_ui->Panel1->setFocus();
}

TPlayForm::~TPlayForm() = default;

void TPlayForm::connectHandlers()
{
    const auto handle = [this](void (TPlayForm::*handler)()) {
        return [this, handler] {
            const MemoEditBlock oneUndoStep(*m_ui->Memo1);
            runGuarded(m_dialogs, [this, handler] { (this->*handler)(); });
        };
    };
    // An option runs its handler when it becomes checked, by a click or from code.
    const auto onChecked = [this, handle](QRadioButton* option, void (TPlayForm::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [run = handle(handler)](bool checked) {
            if (checked)
                run();
        });
    };
    // The check box runs its handler on every change of state.
    connect(m_ui->CheckBox1, &QCheckBox::toggled, this, handle(&TPlayForm::CheckBox1Click));
    onChecked(m_ui->RadioButton1, &TPlayForm::RadioButton1Click);
    onChecked(m_ui->RadioButton2, &TPlayForm::RadioButton2Click);
    onChecked(m_ui->RadioButton3, &TPlayForm::RadioButton3Click);
    onChecked(m_ui->RadioButton4, &TPlayForm::RadioButton4Click);
    onChecked(m_ui->RadioButton5, &TPlayForm::RadioButton5Click);
    connect(m_ui->Example, &QPushButton::clicked, this, handle(&TPlayForm::ExampleClick));
    connect(m_ui->Button1, &QPushButton::clicked, this, handle(&TPlayForm::Button1Click));
    connect(m_ui->SaveDefault, &QPushButton::clicked, this, handle(&TPlayForm::SaveDefaultClick));
    connect(m_ui->Apply, &QPushButton::clicked, this, handle(&TPlayForm::ApplyClick));
    connect(m_ui->Cancel, &QPushButton::clicked, this, handle(&TPlayForm::CancelClick));
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, handle(&TPlayForm::SpeedButton2Click));
    connect(m_ui->Open, &QToolButton::clicked, this, handle(&TPlayForm::OpenClick));
}

void TPlayForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool TPlayForm::focusNextPrevChild(bool next)
{
    updateTabStops();
    return QMainWindow::focusNextPrevChild(next);
}

void TPlayForm::updateTabStops()
{
    // Qt makes the option that last had the focus the group's tab stop; here it is the
    // checked one. Arrow keys still move within the group.
    for (QRadioButton* option : findChildren<QRadioButton*>())
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    // Clear lies under Example: reached while covered, Space would run it unseen.
    m_ui->Button1->setFocusPolicy(m_ui->Example->isVisible() ? Qt::NoFocus : Qt::StrongFocus);
}

void TPlayForm::closeEvent(QCloseEvent* event)
{
    if (m_export && m_export->isRunning()) {
        m_closeWhenExportEnds = true;
        m_export->stop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TPlayForm::showComposed()
{
    replaceMemoText(*m_ui->Memo1, toUi(m_snippet.compose()));
}

QByteArray TPlayForm::selectedFolder() const
{
    return m_ui->RadioButton4->isChecked() ? m_onlineField.bytes() : m_localField.bytes();
}

void TPlayForm::FormCreate()
{
    m_startFolder = tunewick::captureStartFolder();
    const QByteArray path = tunewick::preferenceFilePath(m_startFolder);
    const bool stored = tunewick::preferenceFileExists(path);
    if (stored)
        m_preferenceLines.load(path);
    const StartValues values = stored ? m_preferenceLines.startValues() : tunewick::firstStartValues();
    m_onlineField.fill(values.onlineFolder);
    m_localField.fill(values.localFolder);
    // Without a file the lines are stored as they stand, after the fields were emptied: a
    // failing save leaves them empty.
    if (!stored)
        m_preferenceLines.save(path);

    m_ui->CheckBox1->setChecked(values.include == "1");
    if (values.source == "1")
        m_ui->RadioButton4->setChecked(true);
    else
        m_ui->RadioButton5->setChecked(true);
    if (values.mode == "1")
        m_ui->RadioButton1->setChecked(true);
    else if (values.mode == "2")
        m_ui->RadioButton2->setChecked(true);

    if (m_ui->CheckBox1->isChecked())
        m_snippet.setFolderPrefix(selectedFolder());

    if (m_ui->RadioButton1->isChecked())
        m_snippet.setModePieces(MarkupPieces::StartupBgsound);
    else if (m_ui->RadioButton2->isChecked())
        m_snippet.setModePieces(MarkupPieces::Embed);
    else if (m_ui->RadioButton3->isChecked())
        m_snippet.setModePieces(MarkupPieces::ScriptPlaceholder);
    showComposed();
}

void TPlayForm::CheckBox1Click()
{
    if (m_ui->CheckBox1->isChecked()) {
        m_preferenceLines.writeLine(1, "1");
        m_snippet.setFolderPrefix(selectedFolder());
    } else {
        m_snippet.clearFolderPrefix();
        m_preferenceLines.writeLine(1, "0");
    }
    showComposed();
}

void TPlayForm::RadioButton4Click()
{
    m_preferenceLines.writeLine(3, "1");
    if (!m_ui->CheckBox1->isChecked())
        return;
    m_snippet.setFolderPrefix(m_onlineField.bytes());
    showComposed();
}

void TPlayForm::RadioButton5Click()
{
    m_preferenceLines.writeLine(3, "0");
    if (!m_ui->CheckBox1->isChecked())
        return;
    m_snippet.setFolderPrefix(m_localField.bytes());
    showComposed();
}

void TPlayForm::selectMode(MarkupPieces pieces)
{
    m_ui->CheckBox1->setEnabled(true);
    m_ui->RadioButton4->setEnabled(true);
    m_ui->RadioButton5->setEnabled(true);
    m_ui->Open->show();
    m_snippet.setModePieces(pieces);
    showComposed();
}

void TPlayForm::RadioButton1Click()
{
    m_modeBeforeBoth = m_ui->RadioButton1;
    selectMode(MarkupPieces::HandlerBgsound);
    m_preferenceLines.writeLine(5, "1");
}

void TPlayForm::RadioButton2Click()
{
    m_modeBeforeBoth = m_ui->RadioButton2;
    selectMode(MarkupPieces::Embed);
    m_preferenceLines.writeLine(5, "2");
}

void TPlayForm::RadioButton3Click()
{
    if (!m_dialogs.confirm(QStringLiteral("All other options must be set first, do you wish to continue ?"))) {
        // Declined: the markup stays what it was, not whatever BGsound would give.
        m_modeBeforeBoth->setChecked(true);
        return;
    }
    const QByteArray script = m_snippet.buildScriptSnippet();
    m_ui->CheckBox1->setEnabled(false);
    m_ui->RadioButton4->setEnabled(false);
    m_ui->RadioButton5->setEnabled(false);
    // Uncovers the inert greyed copy beneath.
    m_ui->Open->hide();
    replaceMemoText(*m_ui->Memo1, toUi(script));
    // Both is never stored: the next start comes up in BGsound.
    m_preferenceLines.writeLine(5, "1");
}

void TPlayForm::ExampleClick()
{
    // The check box's handler reads the fields before they take the example folders.
    m_ui->CheckBox1->setChecked(true);
    m_ui->Edit1->setText(QString::fromLatin1(tunewick::kExampleOnlineFolder));
    m_ui->Edit2->setText(QString::fromLatin1(tunewick::kExampleLocalFolder));
    m_ui->RadioButton4->setChecked(true);
    m_ui->RadioButton1->setChecked(true);
    replaceMemoText(*m_ui->Memo1, toUi(tunewick::exampleSnippet()));
    // Uncovers Clear beneath.
    m_ui->Example->hide();
}

void TPlayForm::Button1Click()
{
    m_ui->Example->show();
    // The focus stays where it can be seen.
    if (m_ui->Button1->hasFocus())
        m_ui->Example->setFocus();
    FormCreate();
}

void TPlayForm::SaveDefaultClick()
{
    m_preferenceLines.writeLine(2, m_onlineField.bytes());
    m_preferenceLines.writeLine(4, m_localField.bytes());
    // Started in a folder that was already gone, no start folder was ever captured; an empty
    // one would put the file at the root of the file system.
    if (m_startFolder.isEmpty())
        m_startFolder = tunewick::captureStartFolder();
    m_preferenceLines.save(tunewick::preferenceFilePath(m_startFolder));
}

void TPlayForm::ApplyClick()
{
    m_ui->Memo1->selectAll();
    m_ui->Memo1->copy();
}

void TPlayForm::CancelClick()
{
    close();
}

void TPlayForm::SpeedButton2Click()
{
    if (m_aboutForm)
        m_aboutForm->exec();
}

void TPlayForm::showStatus(const QString& text, Qt::GlobalColor colour)
{
    QPalette palette = m_ui->Label1->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_ui->Label1->setPalette(palette);
    m_ui->Label1->setText(text);
    // A line of its own above the buttons; a longer text wraps, growing upwards from them.
    QLabel* label = m_ui->Label1;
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

void TPlayForm::OpenClick()
{
    // The synthesizer loads while the user picks a file.
    m_ui->MediaPlayer1->prepare();
    const std::optional<QString> chosen = m_dialogs.chooseSoundFile();
    if (chosen)
        openChosenFile(pathBytes(*chosen));
}

bool TPlayForm::openSoundFile(const QString& path)
{
    if (m_ui->Open->isHidden())
        return false;
    runGuarded(m_dialogs, [this, &path] { openChosenFile(pathBytes(path)); });
    return true;
}

void TPlayForm::openChosenFile(const QByteArray& bytes)
{
    TMediaPlayer* player = m_ui->MediaPlayer1;
    if (player->isPlaying())
        player->Stop();
    player->Close();

    // The name, caption and snippet stand even if the file cannot be opened.
    m_snippet.setSoundFileName(tunewick::soundFileNameOf(bytes));
    // Qt reads "[*]" as the place of its modified mark; doubled, it shows as written.
    setWindowTitle(QStringLiteral("Tunewick - ")
                   + toUi(m_snippet.soundFileName()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    showComposed();

    if (!player->Open(bytes)) {
        const QString error = player->ErrorMessage();
        m_dialogs.warn(error.isEmpty() ? QStringLiteral("Unknown error code") : error);
        showStatus(QStringLiteral("No media loaded!"), Qt::red);
        return;
    }
    // Loaded even without sound; the status then says why there is none.
    const QString problem = player->outputProblem();
    showStatus(problem.isEmpty() ? QStringLiteral("Media loaded...") : QStringLiteral("Media loaded... ") + problem,
               problem.isEmpty() ? Qt::blue : Qt::red);
}

} // namespace tunewick
