/*
 * Passes each output call on to one of two backends it owns, picked anew in open(). m_current
 * points at the picked one; it is null before the first open and after close(), when start()
 * reports a problem and the other calls do nothing.
 */
#include "sound/SoundOutput.h"

#include "sound/PulseOutput.h"
#include "sound/SdlOutput.h"

#include <utility>

namespace tunewick {

namespace {

class ChosenOutput : public AudioOutput {
public:
    bool open(Render render, Lost lost, QString& problem) override
    {
        close();
        const QByteArray sdlDriver = qgetenv("SDL_AUDIODRIVER");
        // Asked at each open, as the server may have changed since the last one.
        if (sdlDriver.isEmpty()) {
            // Copied rather than moved, since SDL still needs both callbacks when this open fails.
            if (m_pulse.open(render, lost, problem)) {
                m_current = &m_pulse;
                return true;
            }
            // A PulseAudio server that would not take a stream: SDL would fare no better.
            if (m_pulse.serverAnswered() && !m_pulse.declined())
                return false;
        }
        // Set before the result is known, so after a failed SDL open the next close() still
        // reaches SDL.
        m_current = m_sdl.get();
        return m_sdl->open(std::move(render), std::move(lost), problem);
    }
    void close() override
    {
        // Cleared before the backend closes, so a second close() does nothing.
        if (m_current)
            std::exchange(m_current, nullptr)->close();
    }
    bool start(QString& problem) override
    {
        if (!m_current) {
            problem = QStringLiteral("output not open");
            return false;
        }
        return m_current->start(problem);
    }
    void stop() override
    {
        if (m_current)
            m_current->stop();
    }
    void hold() override
    {
        if (m_current)
            m_current->hold();
    }
    void finish() override
    {
        if (m_current)
            m_current->finish();
    }

private:
    std::unique_ptr<AudioOutput> m_sdl = makeSdlOutput();
    PulseOutput m_pulse{PulseOutput::Servers::PulseAudioOnly};
    AudioOutput* m_current = nullptr;
};

} // namespace

std::unique_ptr<AudioOutput> makeSoundOutput()
{
    return std::make_unique<ChosenOutput>();
}

} // namespace tunewick
