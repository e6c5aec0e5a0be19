// The only file that talks to SDL. The libraries are loaded at the first open, so starting the
// program maps none of the forty-odd libraries that audio and MIDI bring along.
#include "SoundPlayer.h"

#include "Error.h"
#include "FluidSynth.h"
#include "MidiSynth.h"
#include "SoundFile.h"
#include "WaveHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>

namespace tunewick {

namespace {

#define TUNEWICK_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_GetError)                                                                                                    \
    X(SDL_ClearError)                                                                                                  \
    X(SDL_RWFromFile)

#define TUNEWICK_MIXER_FUNCTIONS(X)                                                                                    \
    X(Mix_Init)                                                                                                        \
    X(Mix_Quit)                                                                                                        \
    X(Mix_OpenAudioDevice)                                                                                             \
    X(Mix_CloseAudio)                                                                                                  \
    X(Mix_HookMusic)                                                                                                   \
    X(Mix_LoadWAV_RW)                                                                                                  \
    X(Mix_FreeChunk)

// SDL2 and SDL2_mixer, looked up once; never unloaded, as their threads may outlive a player.
struct SdlLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declaration, not an expression
#define TUNEWICK_DECLARE(name) decltype(&::name) name = nullptr;
    TUNEWICK_SDL_FUNCTIONS(TUNEWICK_DECLARE)
    TUNEWICK_MIXER_FUNCTIONS(TUNEWICK_DECLARE)
#undef TUNEWICK_DECLARE
    QString error; // why it could not be loaded; empty when it was
};

const SdlLibrary& sdl()
{
    static const SdlLibrary library = [] {
        SdlLibrary loaded;
        const QString missing = QStringLiteral(
            "The sound library could not be loaded (install the Debian package libsdl2-mixer-2.0-0): ");
        QLibrary mixer(QStringLiteral("SDL2_mixer-2.0"), 0);
        QLibrary core(QStringLiteral("SDL2-2.0"), 0);
        if (!mixer.load()) {
            loaded.error = missing + mixer.errorString();
            return loaded;
        }
        if (!core.load()) {
            loaded.error = missing + core.errorString();
            return loaded;
        }
#define TUNEWICK_RESOLVE(library, name)                                                                                \
    loaded.name = reinterpret_cast<decltype(&::name)>((library).resolve(#name));                                       \
    if (!loaded.name && loaded.error.isEmpty())                                                                        \
        loaded.error = missing + QLatin1String(#name) + QStringLiteral(" is missing");
#define TUNEWICK_RESOLVE_CORE(name) TUNEWICK_RESOLVE(core, name)
#define TUNEWICK_RESOLVE_MIXER(name) TUNEWICK_RESOLVE(mixer, name)
        TUNEWICK_SDL_FUNCTIONS(TUNEWICK_RESOLVE_CORE)
        TUNEWICK_MIXER_FUNCTIONS(TUNEWICK_RESOLVE_MIXER)
#undef TUNEWICK_RESOLVE_MIXER
#undef TUNEWICK_RESOLVE_CORE
#undef TUNEWICK_RESOLVE
        if (!loaded.error.isEmpty())
            return SdlLibrary{.error = loaded.error};
        return loaded;
    }();
    return library;
}

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = 2 * kChannels;
// 512 frames, about 12 ms: Play is heard within about 25 ms.
constexpr int kBufferFrames = 512;
// Nothing playing for this long closes the output, so neither SDL's thread nor the sound
// server keeps running for silence; Play opens it again.
constexpr int kIdleMs = 1000;

// The one live player: SDL_mixer keeps one output per process, so a second player would
// silently share and then close the first one's.
std::atomic<bool> g_playerLives{false};

std::shared_ptr<MidiSynth> loadSynth(const QStringList& soundFonts)
{
    return std::make_shared<MidiSynth>(findSoundFont(soundFonts));
}

class SdlSoundPlayer : public QObject, public SoundPlayer {
public:
    explicit SdlSoundPlayer(QStringList soundFonts) : m_soundFonts(std::move(soundFonts))
    {
        if (g_playerLives.exchange(true))
            throw std::logic_error("A second SDL sound player while one lives");
        m_idle.setSingleShot(true);
        m_idle.setInterval(kIdleMs);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (!m_playing)
                closeDevice();
        });
    }

    ~SdlSoundPlayer() override
    {
        close();
        closeDevice();
        if (m_sdlStarted) {
            sdl().Mix_Quit();
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (m_synth.valid())
            m_synth.wait();
        g_playerLives = false;
    }

    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void prepare() override
    {
        if (!m_synth.valid())
            m_synth = std::async(std::launch::async, loadSynth, m_soundFonts).share();
    }

    bool open(const QByteArray& path) override
    {
        close();
        m_error.clear();
        if (!openDevice())
            return false;
        // A pipe or a device would be read without end, or wait for a writer.
        const QFileInfo info(QFile::decodeName(path));
        if (info.exists() && !info.isFile())
            return fail(QStringLiteral("Not a file: ") + info.filePath());
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly) && isMidiHeader(file.peek(12)))
            return openMidi(file);
        if (file.isOpen()) {
            if (const QString problem = waveHeaderProblem(file); !problem.isEmpty())
                return fail(problem);
            file.close();
        }
        SDL_RWops* source = sdl().SDL_RWFromFile(path.constData(), "rb");
        if (!source)
            return failWithSdlError();
        // Decodes the whole file, whatever its format, into the output's own format.
        Mix_Chunk* chunk = sdl().Mix_LoadWAV_RW(source, 1);
        if (!chunk)
            return failWithSdlError();
        const std::lock_guard lock(m_mutex);
        m_chunk = chunk;
        m_chunkPlace = 0;
        m_atEnd = true;
        return true;
    }

    void close() override
    {
        std::unique_ptr<MidiSong> song;
        Mix_Chunk* chunk = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            m_rendering = false;
            ++m_generation;
            song = std::move(m_song);
            chunk = std::exchange(m_chunk, nullptr);
        }
        // Neither is reachable from the audio thread any more.
        song.reset();
        if (chunk)
            sdl().Mix_FreeChunk(chunk);
        m_playing = false;
        m_idle.start();
    }

    void play() override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_song && !m_chunk)
                return;
        }
        if (!openDevice()) {
            // The buttons show playing; the notice brings them back.
            QMetaObject::invokeMethod(
                this, [this] { notifyFinished(); }, Qt::QueuedConnection);
            return;
        }
        m_idle.stop();
        const std::lock_guard lock(m_mutex);
        if (m_atEnd) {
            ++m_generation;
            if (m_song)
                m_song->start();
            m_chunkPlace = 0;
            m_atEnd = false;
        }
        m_rendering = true;
        m_playing = true;
    }

    void pause() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_rendering = false;
        }
        m_playing = false;
        m_idle.start();
    }

    void resume() override { play(); }

    // Rendering stops where it is, held notes and all, and goes on from there on Play.
    void stop() override { pause(); }

    bool isPlaying() const override { return m_playing; }
    QString errorText() const override { return m_error; }

private:
    bool openMidi(QFile& file)
    {
        if (file.size() > kMaxMidiBytes)
            return fail(midiTooLargeText(QFile::encodeName(file.fileName()), file.size()));
        const QByteArray midi = standardMidiFileOf(file.readAll());
        if (!midi.startsWith("MThd"))
            return fail(QStringLiteral("The MIDI file holds no MIDI data"));
        prepare();
        std::shared_ptr<MidiSynth> synth;
        try {
            synth = m_synth.get();
        } catch (const Error& error) {
            // Tried again at the next open: the user may have installed a soundfont meanwhile.
            m_synth = {};
            return fail(QString::fromUtf8(error.what()));
        }
        auto song = std::make_unique<MidiSong>(*synth, midi);
        const std::lock_guard lock(m_mutex);
        m_loadedSynth = std::move(synth);
        m_song = std::move(song);
        m_atEnd = true;
        return true;
    }

    bool openDevice()
    {
        if (m_deviceOpen)
            return true;
        const QString noDevice = QStringLiteral("No sound device could be opened: ");
        if (!sdl().error.isEmpty())
            return fail(sdl().error);
        if (!m_sdlStarted) {
            sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return fail(noDevice + sdlError());
            // MIDI is ours: SDL_mixer's own MIDI players stay unloaded.
            sdl().Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OPUS);
            m_sdlStarted = true;
        }
        if (sdl().Mix_OpenAudioDevice(int(kSynthSampleRate), AUDIO_S16SYS, kChannels, kBufferFrames, nullptr, 0) != 0)
            return fail(noDevice + sdlError());
        // The output's one source: the sound is mixed here, at its own level.
        sdl().Mix_HookMusic(&SdlSoundPlayer::fillOutput, this);
        m_deviceOpen = true;
        return true;
    }

    void closeDevice()
    {
        if (!m_deviceOpen)
            return;
        // Setting the hook takes the audio lock, so no fill is running once it returns.
        sdl().Mix_HookMusic(nullptr, nullptr);
        sdl().Mix_CloseAudio();
        m_deviceOpen = false;
    }

    static void SDLCALL fillOutput(void* player, Uint8* stream, int bytes)
    {
        static_cast<SdlSoundPlayer*>(player)->fill(stream, bytes);
    }

    // On SDL's audio thread; the stream comes filled with silence.
    void fill(Uint8* stream, int bytes)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_rendering)
            return;
        bool more = false;
        if (m_song) {
            more = m_song->render(reinterpret_cast<qint16*>(stream), bytes / kBytesPerFrame);
        } else if (m_chunk) {
            const int count = int(std::min<qint64>(bytes, qint64(m_chunk->alen) - m_chunkPlace));
            std::memcpy(stream, m_chunk->abuf + m_chunkPlace, size_t(std::max(count, 0)));
            m_chunkPlace += std::max(count, 0);
            more = m_chunkPlace < qint64(m_chunk->alen);
        }
        if (more)
            return;
        m_rendering = false;
        m_atEnd = true;
        const unsigned generation = m_generation;
        QMetaObject::invokeMethod(
            this, [this, generation] { finished(generation); }, Qt::QueuedConnection);
    }

    void finished(unsigned generation)
    {
        {
            // A notice from a sound since closed or started again is not for us.
            const std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                return;
        }
        m_playing = false;
        m_idle.start();
        notifyFinished();
    }

    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }

    bool failWithSdlError() { return fail(sdlError()); }

    static QString sdlError()
    {
        QString text = QString::fromUtf8(sdl().SDL_GetError());
        sdl().SDL_ClearError();
        return text;
    }

    // UI thread only.
    QStringList m_soundFonts;
    bool m_sdlStarted = false;
    bool m_deviceOpen = false;
    bool m_playing = false;
    QString m_error;
    QTimer m_idle;
    std::shared_future<std::shared_ptr<MidiSynth>> m_synth;

    // Shared with the audio thread.
    std::mutex m_mutex;
    bool m_rendering = false;
    bool m_atEnd = false;
    unsigned m_generation = 0;
    std::shared_ptr<MidiSynth> m_loadedSynth;
    std::unique_ptr<MidiSong> m_song;
    Mix_Chunk* m_chunk = nullptr;
    qint64 m_chunkPlace = 0;
};

} // namespace

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer()
{
    return makeSdlSoundPlayer(systemSoundFonts());
}

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer(QStringList soundFonts)
{
    return std::make_unique<SdlSoundPlayer>(std::move(soundFonts));
}

} // namespace tunewick
