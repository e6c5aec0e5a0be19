// The only file that talks to SDL.
#include "sound/SdlOutput.h"

#include "sound/Library.h"

#include <SDL.h>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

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
// About 46 ms, which is what a sound server holds of ours: Pause is heard within that. Each
// period wakes SDL's thread and the server's a few times, so a shorter one costs more CPU than
// the simplest players use. Play is heard at once all the same, as each Play opens a device
// that has nothing queued before the sound.
constexpr Uint16 kPeriodFrames = 2048;

} // namespace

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

namespace {

// The one live output: SDL has one audio system per process, which a second would share and
// then stop under the first.
std::atomic<bool> g_outputLives{false};

// Closes devices on a thread of its own, one after the other, for as long as any are given.
class DeviceCloser {
public:
    DeviceCloser() = default;
    ~DeviceCloser() { finish(); }
    DeviceCloser(const DeviceCloser&) = delete;
    DeviceCloser& operator=(const DeviceCloser&) = delete;

    void close(SDL_AudioDeviceID device)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_devices.push_back(device);
        }
        m_given.notify_one();
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }

    // Once it returns, every device given is closed.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_finishing = true;
        }
        m_given.notify_one();
        m_thread.join();
        m_finishing = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_given.wait(lock, [this] { return m_finishing || !m_devices.empty(); });
            if (m_devices.empty())
                return;
            const SDL_AudioDeviceID device = m_devices.front();
            m_devices.pop_front();
            lock.unlock();
            sdl().SDL_CloseAudioDevice(device);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_given;
    std::deque<SDL_AudioDeviceID> m_devices;
    bool m_finishing = false;
    std::thread m_thread;
};

// A device plays from its start() to its stop(): SDL has no way to drop what a server holds of a
// device that goes on, nor to start one without the silence it queued meanwhile, so each Play
// opens a device of its own and each Pause closes it. Closing waits for the device to drain
// (two periods), so that happens on a thread of its own while the next may already play.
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
        // Before any device opens: its thread starts writing at once, and a write that fails
        // then is told only once. SDL's own queue is never read, so nothing is kept there.
        library.SDL_SetEventFilter(&SdlOutput::filterEvent, this);
        m_open = true;
        // Whether a device opens at all is told with the sound opened, not at its first Play.
        // The disk driver is spared: a second device at once would write into the file that the
        // first one writes.
        if (m_driver != "disk") {
            const SDL_AudioDeviceID probe = openDevice(problem, /*playing=*/false);
            if (probe == 0) {
                close();
                return false;
            }
            retire(probe);
        }
        return true;
    }

    bool start(QString& problem) override
    {
        if (!m_open || m_device != 0)
            return m_open;
        if (const SDL_AudioDeviceID kept = m_kept.exchange(0)) {
            m_device = kept;
            sdl().SDL_PauseAudioDevice(kept, 0);
            return true;
        }
        const SDL_AudioDeviceID device = openDevice(problem, /*playing=*/true);
        if (device == 0)
            return false;
        sdl().SDL_PauseAudioDevice(device, 0);
        return true;
    }

    void stop() override
    {
        const SDL_AudioDeviceID device = m_device.exchange(0);
        if (device == 0)
            return;
        // Takes the lock the callback runs under: once it returns, the callback is not running
        // and will not run again.
        sdl().SDL_PauseAudioDevice(device, 1);
        // The disk driver holds nothing ahead, and writes a file of its own for each device: its
        // one device goes on writing silence until the output closes, as a sound card would.
        if (m_driver == "disk")
            m_kept = device;
        else
            retire(device);
    }

    void close() override
    {
        if (!m_open)
            return;
        stop();
        const SdlLibrary& library = sdl();
        // Taking the filter away waits for one that runs.
        library.SDL_SetEventFilter(nullptr, nullptr);
        if (const SDL_AudioDeviceID kept = m_kept.exchange(0))
            library.SDL_CloseAudioDevice(kept);
        m_closer.finish();
        // Started again at the next open, which then finds a server that came (back) meanwhile.
        library.SDL_QuitSubSystem(kSubsystems);
        m_open = false;
        // What the devices, their threads and the server's client freed goes back to the
        // system: otherwise it stays with the allocator's arenas, scattered, and the process
        // grows a little with every sound played.
        malloc_trim(0);
        m_render = {};
        m_lost = {};
    }

private:
    SDL_AudioDeviceID openDevice(QString& problem, bool playing)
    {
        SDL_AudioSpec wanted{};
        wanted.freq = kSampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = kSampleChannels;
        wanted.samples = kPeriodFrames;
        wanted.callback = &SdlOutput::fillOutput;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        m_opening = true;
        // No changes allowed: where the device wants another format, SDL converts. Opened
        // paused: its callback runs from the first Play on.
        const SDL_AudioDeviceID device = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (playing)
            m_device = device;
        m_opening = false;
        if (device == 0)
            problem = noSoundText(m_driver, takeError(), true);
        return device;
    }

    void retire(SDL_AudioDeviceID device) { m_closer.close(device); }

    static void SDLCALL fillOutput(void* output, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlOutput*>(output);
        self->m_render(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * kSampleChannels));
    }

    // SDL tells the removal of opened devices only: the one playing or kept, or one opening,
    // whose event may come before SDL_OpenAudioDevice has returned its number. One closing is
    // gone already.
    static int SDLCALL filterEvent(void* output, SDL_Event* event)
    {
        auto* self = static_cast<SdlOutput*>(output);
        if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0
            && (self->m_opening || (self->m_device != 0 && event->adevice.which == self->m_device)
                || (self->m_kept != 0 && event->adevice.which == self->m_kept)))
            self->m_lost(lostText(self->m_driver));
        return 0;
    }

    static QByteArray takeError()
    {
        QByteArray text(sdl().SDL_GetError());
        sdl().SDL_ClearError();
        return text;
    }

    bool m_open = false;
    std::atomic<SDL_AudioDeviceID> m_device{0}; // the one playing
    std::atomic<SDL_AudioDeviceID> m_kept{0};   // the disk driver's, paused
    std::atomic<bool> m_opening{false};
    DeviceCloser m_closer;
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
