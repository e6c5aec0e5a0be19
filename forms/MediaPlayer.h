#pragma once

#include <QWidget>

class QToolButton;

// The three-button sound player: Play, Pause and Stop, left to right.
class TMediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit TMediaPlayer(QWidget* parent = nullptr);

private:
    QToolButton* m_play;
    QToolButton* m_pause;
    QToolButton* m_stop;
};
