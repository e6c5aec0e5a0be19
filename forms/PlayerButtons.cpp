/*
 * Turns button clicks and player events into one state, from which the enabling of three commands
 * follows. A click triggers its command, the command calls the player, and the state set
 * afterwards enables or disables the commands, whose change signals carry over to the buttons. A
 * player must be set before any file is opened or played, and its handlers lead back here when a
 * sound ends or the output is lost.
 */
#include "forms/PlayerButtons.h"

#include "forms/Accessibility.h"
#include "forms/Glyphs.h"
#include "sound/SoundPlayer.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>

namespace tunewick {

namespace {

// Each x is the sum of the widths before it, so the buttons touch: 0 + 29 = 29, 29 + 28 = 57, and
// the row ends at 85.
QToolButton* playerButton(QWidget* parent, const char* objectName, const char* name, const QIcon& glyph, int x,
                          int width)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    // A glyph without a caption: the name is what a screen reader says.
    button->setAccessibleName(QString::fromLatin1(name));
    // Disabled buttons get Qt's greyed copy of the glyph.
    button->setIcon(glyph);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 0, width, 25);
    return button;
}

} // namespace

PlayerButtons::PlayerButtons(QWidget* parent)
    : QWidget(parent)
    , m_play(playerButton(this, "playButton", "Play", playGlyph(), 0, 29))
    , m_pause(playerButton(this, "pauseButton", "Pause", pauseGlyph(), 29, 28))
    , m_stop(playerButton(this, "stopButton", "Stop", stopGlyph(), 57, 28))
{
    setShownChildrenRole(*this, QAccessible::ToolBar);
    // Commands of its own from the start, since enabling them later dereferences the pointers
    // unchecked.
    setCommands(*new QAction(this), *new QAction(this), *new QAction(this));
}

void PlayerButtons::setCommands(QAction& play, QAction& pause, QAction& stop)
{
    // The pointers are null only on the constructor's call. Afterwards the old commands are cut
    // off in both directions, or they would go on driving the player and the buttons.
    for (auto [button, command] :
         {std::pair{m_play, m_playCommand}, std::pair{m_pause, m_pauseCommand}, std::pair{m_stop, m_stopCommand}})
        if (command != nullptr) {
            disconnect(button, nullptr, command, nullptr);
            disconnect(command, nullptr, button, nullptr);
            disconnect(command, nullptr, this, nullptr);
        }
    m_playCommand = &play;
    m_pauseCommand = &pause;
    m_stopCommand = &stop;
    connect(m_playCommand, &QAction::triggered, this, &PlayerButtons::play);
    connect(m_pauseCommand, &QAction::triggered, this, &PlayerButtons::pauseOrResume);
    connect(m_stopCommand, &QAction::triggered, this, &PlayerButtons::stopKeepingPlace);
    // Brings the new commands to the current state, which may be in the middle of playing. The
    // buttons are not connected yet, so the loop below copies the result to them once.
    enable(m_state);
    // Each button runs its command and is enabled exactly while the command is.
    for (auto [button, command] :
         {std::pair{m_play, m_playCommand}, std::pair{m_pause, m_pauseCommand}, std::pair{m_stop, m_stopCommand}}) {
        connect(button, &QToolButton::clicked, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, button, &QWidget::setEnabled);
        button->setEnabled(command->isEnabled());
    }
}

PlayerButtons::~PlayerButtons()
{
    if (!m_player)
        return;
    m_player->close();
    // The handlers capture this object and the player outlives it, so they must not stay behind.
    m_player->setFinishedHandler({});
    m_player->setOutputLostHandler({});
}

void PlayerButtons::setSoundPlayer(SoundPlayer& player)
{
    if (m_player) {
        m_player->setFinishedHandler({});
        m_player->setOutputLostHandler({});
    }
    m_player = &player;
    m_player->setFinishedHandler([this] { enable(State::Stopped); });
    // Stopped where it was: Play tries the output again.
    m_player->setOutputLostHandler([this] {
        enable(State::Stopped);
        tellOutputProblem();
    });
    m_fileName = {};
    enable(State::NothingOpen);
}

void PlayerButtons::prepare()
{
    m_player->prepare();
}

bool PlayerButtons::open(const FilePath& path)
{
    const bool opened = m_player->open(path);
    m_fileName = opened ? path : FilePath();
    // The window tells an open's output problem with the open's result.
    m_outputProblem = m_player->outputProblem();
    enable(opened ? State::Opened : State::NothingOpen);
    return opened;
}

void PlayerButtons::closeFile()
{
    m_player->close();
    m_fileName = {};
    enable(State::NothingOpen);
}

bool PlayerButtons::isPlaying() const
{
    return m_player->isPlaying();
}

QString PlayerButtons::errorMessage() const
{
    return m_player->errorText();
}

QString PlayerButtons::outputProblem() const
{
    return m_player->outputProblem();
}

void PlayerButtons::play()
{
    m_player->play();
    // Asks the player, as starting can fail; Stopped then leaves Play enabled for another try.
    enable(m_player->isPlaying() ? State::Playing : State::Stopped);
    tellOutputProblem();
}

void PlayerButtons::pauseOrResume()
{
    // The player is asked because AfterPause covers both cases: a first press while playing
    // pauses, a second resumes, and the state is AfterPause after each.
    if (m_player->isPlaying()) {
        m_player->pause();
        enable(State::AfterPause);
        return;
    }
    m_player->play();
    enable(m_player->isPlaying() ? State::AfterPause : State::Stopped);
    tellOutputProblem();
}

void PlayerButtons::stopKeepingPlace()
{
    m_player->pause();
    enable(State::Stopped);
}

void PlayerButtons::tellOutputProblem()
{
    const QString problem = m_player->outputProblem();
    // Only a change is told: a problem that repeats stays silent, and its end is sent as an empty
    // text.
    if (problem == m_outputProblem)
        return;
    m_outputProblem = problem;
    emit outputProblemChanged(problem);
}

void PlayerButtons::enable(State state)
{
    m_state = state;
    m_playCommand->setEnabled(state != State::NothingOpen && state != State::Playing);
    m_pauseCommand->setEnabled(state == State::Playing || state == State::AfterPause);
    m_stopCommand->setEnabled(state == State::Playing || state == State::AfterPause);
    // Sent last, when all three commands are up to date, and on every call, even if none of them
    // changed.
    emit buttonsChanged();
}

} // namespace tunewick
