#pragma once

#include "sound/Playback.h"

#include <QByteArray>

#include <memory>

namespace tunewick {

// Whether a sound server that calls itself so is PulseAudio itself, rather than another server
// that speaks its protocol (PipeWire's pipewire-pulse says "PulseAudio (on PipeWire 0.3.65)").
bool isPulseAudioItself(const QByteArray& serverName);

// The output for a PulseAudio server, straight through libpulse (loaded at the first open): one
// stream from open() to close() that the server asks to fill a few times a second, corked and
// emptied at stop() and hold() so that Pause is silent at once; what hold() dropped unplayed is
// written again at the next start(). libpulse's own thread renders.
class PulseOutput : public AudioOutput {
public:
    // Which servers the output takes: any that answers, or PulseAudio itself only.
    enum class Servers { Any, PulseAudioOnly };

    explicit PulseOutput(Servers servers = Servers::Any);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool open(Render render, Lost lost, QString& problem) override;
    void close() override;
    bool start(QString& problem) override;
    void stop() override;
    void hold() override;
    void finish() override;

    // After an open: whether a server answered, and whether it was one the output declined.
    bool serverAnswered() const;
    bool declined() const;

private:
    struct Stream;
    const Servers m_servers;
    std::unique_ptr<Stream> m_stream;
    bool m_answered = false;
    bool m_declined = false;
};

} // namespace tunewick
