#pragma once

#include <QWidget>

class QToolButton;

namespace tunewick {

class SoundPlayer;

// The three-button sound player: Play, Pause and Stop, left to right, each enabled only
// where it can do something.
class PlayerButtons : public QWidget {
    Q_OBJECT

public:
    explicit PlayerButtons(QWidget* parent = nullptr);
    ~PlayerButtons() override;

    // The player the buttons drive, which outlives this control; set before anything is opened.
    void setSoundPlayer(SoundPlayer& player);
    SoundPlayer* soundPlayer() const { return m_player; }

    // Lets the player get ready while the user picks a file.
    void prepare();

    bool Open(const QByteArray& path);
    void Close();
    void Stop();
    bool isPlaying() const;
    QString ErrorMessage() const;
    // Why nothing can be heard; empty while the output works.
    QString outputProblem() const;
    // The file open in the player; empty while none is.
    const QByteArray& fileName() const { return m_fileName; }

signals:
    // Some button was enabled or disabled: a file opened or closed, or playing began or ended.
    void buttonsChanged();
    // Why nothing can be heard, after Play or when the device went away; empty once the
    // output works again.
    void outputProblemChanged(const QString& problem);

private:
    enum class Buttons { NothingOpen, Opened, Playing, AfterPause, Stopped };

    void play();
    void pause();
    void stopClicked();
    void enable(Buttons row);
    void tellOutputProblem();

    SoundPlayer* m_player = nullptr;
    QByteArray m_fileName;
    QToolButton* m_play;
    QToolButton* m_pause;
    QToolButton* m_stop;
    QString m_outputProblem; // the last one told
};

} // namespace tunewick
