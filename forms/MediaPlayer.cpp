/*
 * Drives a SoundPlayer from a row of three tool buttons and keeps the row matched to what the
 * player does. A click calls the player and then passes a row value to enable(), which sets the
 * buttons and emits buttonsChanged(). The player reports back through two handlers that capture
 * this control and end in the same enable(). Opening, closing and the clicks use the player
 * without a null check, so setSoundPlayer() comes first.
 */
#include "MediaPlayer.h"

#include "Glyphs.h"
#include "SoundPlayer.h"

#include <QIcon>
#include <QToolButton>

namespace tunewick {

namespace {

QToolButton* playerButton(QWidget* parent, const char* name, const QIcon& glyph, int x, int width)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(QString::fromLatin1(name));
    // Disabled buttons get Qt's greyed copy of the glyph.
    button->setIcon(glyph);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 0, width, 25);
    return button;
}

} // namespace

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent)
    , m_play(playerButton(this, "Play", playGlyph(), 0, 29))
    , m_pause(playerButton(this, "Pause", pauseGlyph(), 29, 28))
    , m_stop(playerButton(this, "Stop", stopGlyph(), 57, 28))
{
    connect(m_play, &QToolButton::clicked, this, &TMediaPlayer::PlayClick);
    connect(m_pause, &QToolButton::clicked, this, &TMediaPlayer::PauseClick);
    connect(m_stop, &QToolButton::clicked, this, &TMediaPlayer::StopClick);
    enable(Buttons::NothingOpen);
}

TMediaPlayer::~TMediaPlayer()
{
    if (!m_player)
        return;
    m_player->close();
    // Both handlers capture this, so they are emptied before the control is gone.
    m_player->setFinishedHandler({});
    m_player->setOutputLostHandler({});
}

void TMediaPlayer::setSoundPlayer(SoundPlayer& player)
{
    if (m_player) {
        m_player->setFinishedHandler({});
        m_player->setOutputLostHandler({});
    }
    m_player = &player;
    m_player->setFinishedHandler([this] { enable(Buttons::Stopped); });
    // Stopped where it was: Play tries the output again.
    m_player->setOutputLostHandler([this] {
        enable(Buttons::Stopped);
        tellOutputProblem();
    });
    m_fileName.clear();
    enable(Buttons::NothingOpen);
}

void TMediaPlayer::prepare()
{
    m_player->prepare();
}

bool TMediaPlayer::Open(const QByteArray& path)
{
    const bool opened = m_player->open(path);
    m_fileName = opened ? path : QByteArray();
    // The window tells an open's output problem with the open's result.
    m_outputProblem = m_player->outputProblem();
    // The name is set before this, so a slot of buttonsChanged() already reads the new one.
    enable(opened ? Buttons::Opened : Buttons::NothingOpen);
    return opened;
}

void TMediaPlayer::Close()
{
    m_player->close();
    m_fileName.clear();
    enable(Buttons::NothingOpen);
}

void TMediaPlayer::Stop()
{
    StopClick();
}

bool TMediaPlayer::isPlaying() const
{
    return m_player->isPlaying();
}

QString TMediaPlayer::ErrorMessage() const
{
    return m_player->errorText();
}

QString TMediaPlayer::outputProblem() const
{
    return m_player->outputProblem();
}

void TMediaPlayer::PlayClick()
{
    m_player->play();
    // Asked rather than assumed: a play that did not start leaves only Play enabled.
    enable(m_player->isPlaying() ? Buttons::Playing : Buttons::Stopped);
    tellOutputProblem();
}

void TMediaPlayer::PauseClick()
{
    if (m_player->isPlaying()) {
        m_player->pause();
        enable(Buttons::AfterPause);
        return;
    }
    m_player->resume();
    // Playing again after a pause keeps the AfterPause row, so all three buttons stay enabled; the
    // Playing row comes only from PlayClick().
    enable(m_player->isPlaying() ? Buttons::AfterPause : Buttons::Stopped);
    tellOutputProblem();
}

void TMediaPlayer::StopClick()
{
    m_player->stop();
    enable(Buttons::Stopped);
}

void TMediaPlayer::tellOutputProblem()
{
    const QString problem = m_player->outputProblem();
    // Only a change is told: the same problem met on two plays in a row gives one signal at most.
    if (problem == m_outputProblem)
        return;
    m_outputProblem = problem;
    emit outputProblemChanged(problem);
}

void TMediaPlayer::enable(Buttons row)
{
    // Opened and Stopped both come out as Play alone.
    m_play->setEnabled(row != Buttons::NothingOpen && row != Buttons::Playing);
    m_pause->setEnabled(row == Buttons::Playing || row == Buttons::AfterPause);
    m_stop->setEnabled(row == Buttons::Playing || row == Buttons::AfterPause);
    emit buttonsChanged();
}

} // namespace tunewick
