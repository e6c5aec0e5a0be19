#pragma once

#include <QWidget>

#include <memory>

class QToolButton;

namespace tunewick {

class SoundPlayer;

// The three-button sound player: Play, Pause and Stop, left to right, each enabled only
// where it can do something.
class TMediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit TMediaPlayer(QWidget* parent = nullptr);
    ~TMediaPlayer() override;

    // Replaces the player the buttons drive (before anything is opened).
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);

    bool Open(const QByteArray& path);
    void Close();
    void Stop();
    bool isPlaying() const;
    QString ErrorMessage() const;
    // The file open in the player; empty while none is.
    const QByteArray& fileName() const { return m_fileName; }

signals:
    // Some button was enabled or disabled: a file opened or closed, or playing began or ended.
    void buttonsChanged();

private:
    enum class Buttons { NothingOpen, Opened, Playing, AfterPause, Stopped };

    void PlayClick();
    void PauseClick();
    void StopClick();
    void enable(Buttons row);

    std::unique_ptr<SoundPlayer> m_player;
    QByteArray m_fileName;
    QToolButton* m_play;
    QToolButton* m_pause;
    QToolButton* m_stop;
};

} // namespace tunewick
