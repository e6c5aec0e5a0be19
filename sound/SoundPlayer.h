#pragma once

#include "core/FilePath.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tunewick {

// Plays one sound file at a time. Implementations tell the UI thread, through the finished
// handler, when playing reached the end, and through the output-lost handler when the sound
// device went away.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Starts whatever slow preparation an open will need (the synthesizer's soundfont), so
    // that it runs while the user picks a file. Never blocks.
    virtual void prepare() {}
    // Whether what prepare() started is done: a MIDI file opened now is heard as soon as it
    // plays. Until then an open still succeeds, and its sound begins once the soundfont is in.
    virtual bool isPrepared() const { return true; }
    // The soundfont the next MIDI file plays on (one open already plays on the last); it starts
    // loading now. Never blocks.
    virtual void setSoundFont(const FilePath& /*path*/) {}
    // Opens the file as whatever its content is; false with errorText() on failure. A file
    // opens even when no sound can be heard: outputProblem() then says why.
    virtual bool open(const FilePath& path) = 0;
    virtual void close() = 0;
    // From the current place; after the end, from the start. Tries the output again when it
    // could not be opened before; when it still cannot, nothing plays and outputProblem() says
    // why.
    virtual void play() = 0;
    // Stops where it is, so that play() goes on from there.
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual QString errorText() const = 0;
    // Whether the open file's loudness, at which it plays from its next start, is known yet;
    // a file is measured on a worker after it opens, and plays at once meanwhile.
    virtual bool isLevelMeasured() const { return true; }
    // Why nothing can be heard, for the status; empty while the output works.
    virtual QString outputProblem() const { return {}; }

    void setFinishedHandler(std::function<void()> handler) { m_finished = std::move(handler); }
    // Playing stopped, keeping the place, because the output went away; outputProblem() says so.
    void setOutputLostHandler(std::function<void()> handler) { m_outputLost = std::move(handler); }

protected:
    void notifyFinished()
    {
        if (m_finished)
            m_finished();
    }
    void notifyOutputLost()
    {
        if (m_outputLost)
            m_outputLost();
    }

private:
    std::function<void()> m_finished;
    std::function<void()> m_outputLost;
};

// The player the program uses, with the best General MIDI bank installed until setSoundFont:
// every file streamed through the export's sample source (MIDI on
// a FluidSynth synthesizer of its own, anything else through libsndfile) onto SDL2's audio
// output. The audio libraries are loaded at the first prepare() or open(). One per process:
// making a second while one lives throws std::logic_error.
std::unique_ptr<SoundPlayer> makeSdlSoundPlayer();
// The same, looking for the General MIDI soundfont only among these files, in order.
std::unique_ptr<SoundPlayer> makeSdlSoundPlayer(QStringList soundFonts);

} // namespace tunewick
