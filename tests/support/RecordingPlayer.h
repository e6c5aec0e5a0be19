#pragma once

#include "sound/SoundPlayer.h"

#include <QStringList>

namespace tunewick {

// A player with no sound: it notes each call, and opens what it was told it can.
class RecordingPlayer : public SoundPlayer {
public:
    void prepare() override { ++prepared; }
    void setSoundFont(const FilePath& path) override { soundFonts << path.bytes(); }
    bool open(const FilePath& path) override
    {
        calls << "open " + QString::fromLocal8Bit(path.bytes());
        playing = false;
        return opens;
    }
    void close() override
    {
        calls << "close";
        playing = false;
    }
    void play() override
    {
        calls << "play";
        playing = problem.isEmpty();
    }
    void pause() override
    {
        calls << "pause";
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    QString errorText() const override { return error; }
    QString outputProblem() const override { return problem; }
    // As the end of the sound would.
    void finish()
    {
        playing = false;
        notifyFinished();
    }

    // As the device going away would.
    void loseOutput(const QString& why)
    {
        playing = false;
        problem = why;
        notifyOutputLost();
    }

    QStringList calls; // every call but prepare()
    int prepared = 0;
    QByteArrayList soundFonts; // each setSoundFont()
    bool playing = false;
    bool opens = true;
    QString error;
    QString problem; // while set, nothing plays
};

} // namespace tunewick
