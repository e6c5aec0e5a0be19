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
#include <QSignalBlocker>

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

    act([this] { m_session.start(); });
    // The first fill is where editing starts, not a step Undo can take back.
    m_ui->Memo1->document()->clearUndoRedoStacks();
    // The focus starts where no control shows it.
    m_ui->Panel1->setFocus();
}

TPlayForm::~TPlayForm() = default;

void TPlayForm::connectHandlers()
{
    // An option runs its step when it becomes checked, by a click; the check box on every change.
    const auto onChecked = [this](QRadioButton* option, const std::function<void()>& step) {
        connect(option, &QRadioButton::toggled, this, [this, step](bool checked) {
            if (checked)
                act(step);
        });
    };
    connect(m_ui->CheckBox1, &QCheckBox::toggled, this,
            [this](bool checked) { act([this, checked] { m_session.setIncludeFolder(checked); }); });
    onChecked(m_ui->RadioButton4, [this] { m_session.chooseSource(FolderSource::Online); });
    onChecked(m_ui->RadioButton5, [this] { m_session.chooseSource(FolderSource::Local); });
    const auto chooseMode = [this](SnippetMode mode) {
        return [this, mode] {
            m_session.chooseMode(mode, [this](const QString& question) { return m_dialogs.confirm(question); });
        };
    };
    onChecked(m_ui->RadioButton1, chooseMode(SnippetMode::Bgsound));
    onChecked(m_ui->RadioButton2, chooseMode(SnippetMode::Embed));
    onChecked(m_ui->RadioButton3, chooseMode(SnippetMode::Both));
    connect(m_ui->Example, &QPushButton::clicked, this, [this] { act([this] { m_session.example(); }); });
    connect(m_ui->Button1, &QPushButton::clicked, this, [this] { act([this] { Button1Click(); }); });
    connect(m_ui->SaveDefault, &QPushButton::clicked, this, [this] { act([this] { m_session.saveDefaults(); }); });
    connect(m_ui->Apply, &QPushButton::clicked, this, [this] { act([this] { ApplyClick(); }); });
    connect(m_ui->Cancel, &QPushButton::clicked, this, [this] { act([this] { close(); }); });
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, [this] { act([this] { SpeedButton2Click(); }); });
    connect(m_ui->Open, &QToolButton::clicked, this, [this] { act([this] { OpenClick(); }); });
}

void TPlayForm::act(const std::function<void()>& step)
{
    const MemoEditBlock oneUndoStep(*m_ui->Memo1);
    runGuarded(m_dialogs, [this, &step] {
        m_session.setFolderFields(m_onlineField.bytes(), m_localField.bytes());
        // Shown also when the step fails half-way, before its error is.
        const ShowSession showAtEnd(*this);
        step();
    });
}

void TPlayForm::showSession()
{
    const SessionView& view = m_session.view();
    // The widgets follow the session; their own signals would hand the change straight back.
    const QSignalBlocker include(m_ui->CheckBox1);
    const QSignalBlocker online(m_ui->RadioButton4);
    const QSignalBlocker local(m_ui->RadioButton5);
    const QSignalBlocker bgsound(m_ui->RadioButton1);
    const QSignalBlocker embed(m_ui->RadioButton2);
    const QSignalBlocker both(m_ui->RadioButton3);
    m_ui->CheckBox1->setChecked(view.includeFolder);
    (view.source == FolderSource::Online ? m_ui->RadioButton4 : m_ui->RadioButton5)->setChecked(true);
    switch (view.mode) {
    case SnippetMode::Bgsound:
        m_ui->RadioButton1->setChecked(true);
        break;
    case SnippetMode::Embed:
        m_ui->RadioButton2->setChecked(true);
        break;
    case SnippetMode::Both:
        m_ui->RadioButton3->setChecked(true);
        break;
    }
    m_ui->CheckBox1->setEnabled(view.folderControlsEnabled);
    m_ui->RadioButton4->setEnabled(view.folderControlsEnabled);
    m_ui->RadioButton5->setEnabled(view.folderControlsEnabled);
    m_ui->Open->setVisible(view.openShown);
    m_ui->Example->setVisible(view.exampleShown);
    if (const std::optional<FolderFields> fields = m_session.takeFilledFields()) {
        m_onlineField.fill(fields->online);
        m_localField.fill(fields->local);
    }
    if (const std::optional<QByteArray> text = m_session.takeSnippetText())
        replaceMemoText(*m_ui->Memo1, toUi(*text));
    // Qt reads "[*]" as the place of its modified mark; doubled, it shows as written.
    setWindowTitle(toUi(m_session.caption()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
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

void TPlayForm::Button1Click()
{
    m_ui->Example->show();
    // The focus stays where it can be seen.
    if (m_ui->Button1->hasFocus())
        m_ui->Example->setFocus();
    m_session.clear();
}

void TPlayForm::ApplyClick()
{
    m_ui->Memo1->selectAll();
    m_ui->Memo1->copy();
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
    m_ui->Label1->setToolTip(text);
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
    // Never over the buttons: what does not fit is in the tooltip.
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
    if (!m_session.view().openShown)
        return false;
    act([this, &path] { openChosenFile(pathBytes(path)); });
    return true;
}

void TPlayForm::openChosenFile(const QByteArray& bytes)
{
    TMediaPlayer* player = m_ui->MediaPlayer1;
    if (player->isPlaying())
        player->Stop();
    player->Close();

    // The name, caption and snippet stand even if the file cannot be opened.
    m_session.soundFileChosen(bytes);
    showSession();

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
