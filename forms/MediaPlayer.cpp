#include "MediaPlayer.h"

#include <QToolButton>

namespace {

QToolButton* playerButton(QWidget* parent, const char* name, const QString& tip, int x, int width)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 0, width, 25);
    button->setEnabled(false);
    return button;
}

} // namespace

TMediaPlayer::TMediaPlayer(QWidget* parent)
    : QWidget(parent)
    , m_play(playerButton(this, "Play", tr("Play"), 0, 29))
    , m_pause(playerButton(this, "Pause", tr("Pause"), 29, 28))
    , m_stop(playerButton(this, "Stop", tr("Stop"), 57, 28))
{
}
