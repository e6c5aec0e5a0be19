// The only file that talks to SDL.
#include "sound/SdlOutput.h"

#include "sound/Library.h"

#include <SDL.h>

#include <atomic>
#include <stdexcept>

namespace tunewick {

namespace {

#define TUNEWICK_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_GetError)                                                                                                    \
    X(SDL_ClearError)                                                                                                  \
    X(SDL_GetCurrentAudioDriver)                                                                                       \
    X(SDL_OpenAudioDevice)                                                                                             \
    X(SDL_PauseAudioDevice)                                                                                            \
    X(SDL_CloseAudioDevice)                                                                                            \
    X(SDL_SetEventFilter)

struct SdlLibrary {
    TUNEWICK_SDL_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, SdlLibrary& table)
    {
        TUNEWICK_SDL_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const SdlLibrary& sdl()
{
    static const SdlLibrary library = loadLibrary<SdlLibrary>("SDL2-2.0", 0, "SDL2", "libsdl2-2.0-0");
    return library;
}

constexpr Uint32 kSubsystems = SDL_INIT_AUDIO | SDL_INIT_EVENTS;
// About 12 ms: Play is heard within two of these.
constexpr Uint16 kPeriodFrames = 512;

// Why there is no sound, short enough for two lines of the status. SDL's own texts name its
// internals ("ALSA: Couldn't open audio device: No such file or directory"); the user reads
// what that means for them.
QString noSoundText(const QByteArray& driver, const QByteArray& error, bool started)
{
    QString why;
    const QByteArray chosen = qgetenv("SDL_AUDIODRIVER");
    if (!started && (chosen == "pulseaudio" || chosen == "pipewire"))
        why = QStringLiteral("sound server not running");
    else if (!started && !chosen.isEmpty())
        why = QStringLiteral("SDL_AUDIODRIVER unknown");
    else if (!started || (driver == "alsa" && error.contains("No such file")))
        why = QStringLiteral("no server, no sound card");
    else if (driver == "alsa" && error.contains("busy"))
        why = QStringLiteral("no server, card is busy");
    else if (driver == "alsa")
        why = QStringLiteral("no server, card failed");
    else if (driver == "pulseaudio" || driver == "pipewire")
        why = QStringLiteral("sound server refused");
    else if (driver == "disk")
        why = QStringLiteral("output file unwritable");
    else
        why = QStringLiteral("%1 output failed").arg(QString::fromUtf8(driver));
    return why;
}

QString lostText(const QByteArray& driver)
{
    if (driver == "pulseaudio" || driver == "pipewire")
        return QStringLiteral("the server stopped");
    if (driver == "alsa")
        return QStringLiteral("the card went away");
    if (driver == "disk")
        return QStringLiteral("output file unwritable");
    return QStringLiteral("%1 output stopped").arg(QString::fromUtf8(driver));
}

// The one live output: SDL has one audio system per process, which a second would share and
// then stop under the first.
std::atomic<bool> g_outputLives{false};

class SdlOutput : public AudioOutput {
public:
    SdlOutput()
    {
        if (g_outputLives.exchange(true))
            throw std::logic_error("A second SDL sound output while one lives");
    }
    ~SdlOutput() override
    {
        close();
        g_outputLives = false;
    }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    bool open(Render render, Lost lost, QString& problem) override
    {
        close();
        const SdlLibrary& library = sdl();
        if (!library.error.isEmpty()) {
            problem = library.error;
            return false;
        }
        library.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (library.SDL_InitSubSystem(kSubsystems) != 0) {
            problem = noSoundText({}, takeError(), false);
            library.SDL_QuitSubSystem(kSubsystems);
            return false;
        }
        m_driver = QByteArray(library.SDL_GetCurrentAudioDriver());
        m_render = std::move(render);
        m_lost = std::move(lost);
        SDL_AudioSpec wanted{};
        wanted.freq = kSampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = kSampleChannels;
        wanted.samples = kPeriodFrames;
        wanted.callback = &SdlOutput::fillOutput;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // Before the open: the device's thread starts writing at once, and a write that fails
        // then is told only once. SDL's own queue is never read, so nothing is kept there.
        library.SDL_SetEventFilter(&SdlOutput::filterEvent, this);
        // No changes allowed: where the device wants another format, SDL converts.
        m_device = library.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (m_device == 0) {
            problem = noSoundText(m_driver, takeError(), true);
            library.SDL_SetEventFilter(nullptr, nullptr);
            m_render = {};
            m_lost = {};
            library.SDL_QuitSubSystem(kSubsystems);
            return false;
        }
        library.SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void close() override
    {
        if (m_device == 0)
            return;
        const SdlLibrary& library = sdl();
        // Taking the filter away waits for one that runs.
        library.SDL_SetEventFilter(nullptr, nullptr);
        // Waits for the callback and ends SDL's audio thread.
        library.SDL_CloseAudioDevice(m_device);
        m_device = 0;
        // Started again at the next open, which then finds a server that came (back) meanwhile.
        library.SDL_QuitSubSystem(kSubsystems);
        m_render = {};
        m_lost = {};
    }

private:
    static void SDLCALL fillOutput(void* output, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(output);
        self->m_render(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * kSampleChannels));
    }

    // SDL tells the removal of opened devices only, and this one is the only one open: the
    // event may come before SDL_OpenAudioDevice has returned its number.
    static int SDLCALL filterEvent(void* output, SDL_Event* event)
    {
        auto* self = static_cast<SdlOutput*>(output);
        if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0)
            self->m_lost(lostText(self->m_driver));
        return 0;
    }

    static QByteArray takeError()
    {
        QByteArray text(sdl().SDL_GetError());
        sdl().SDL_ClearError();
        return text;
    }

    SDL_AudioDeviceID m_device = 0;
    QByteArray m_driver;
    Render m_render;
    Lost m_lost;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlOutput()
{
    return std::make_unique<SdlOutput>();
}

} // namespace tunewick
