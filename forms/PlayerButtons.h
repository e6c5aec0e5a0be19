#pragma once

#include "core/FilePath.h"

#include <QWidget>

class QAction;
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

    // The commands the buttons run and show, which a menu may share; until set, their own.
    void setCommands(QAction& play, QAction& pause, QAction& stop);

    // Lets the player get ready while the user picks a file.
    void prepare();

    bool open(const FilePath& path);
    // Closes the open file, leaving nothing for the buttons to play.
    void closeFile();
    // The Stop command: stops where it is, leaving only Play, which goes on from there.
    void stopKeepingPlace();
    bool isPlaying() const;
    QString errorMessage() const;
    // Why nothing can be heard; empty while the output works.
    QString outputProblem() const;
    // The file open in the player; empty while none is.
    const FilePath& fileName() const { return m_fileName; }

signals:
    // Some button was enabled or disabled: a file opened or closed, or playing began or ended.
    void buttonsChanged();
    // Why nothing can be heard, after Play or when the device went away; empty once the
    // output works again.
    void outputProblemChanged(const QString& problem);

private:
    enum class State { NothingOpen, Opened, Playing, AfterPause, Stopped };

    void play();
    void pauseOrResume();
    // Enables the commands, and so the buttons, the state allows: none while nothing is open, Play
    // once a file is open or stopped, Pause and Stop while it plays, and all three once Pause has
    // been used, playing or not.
    void enable(State state);
    void tellOutputProblem();

    SoundPlayer* m_player = nullptr;
    FilePath m_fileName;
    QToolButton* m_play;
    QToolButton* m_pause;
    QToolButton* m_stop;
    QAction* m_playCommand = nullptr;
    QAction* m_pauseCommand = nullptr;
    QAction* m_stopCommand = nullptr;
    State m_state = State::NothingOpen;
    QString m_outputProblem; // the last one told
};

} // namespace tunewick
