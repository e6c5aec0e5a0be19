// The only file that talks to SDL. The library is loaded at the first open, so starting the
// program maps none of the forty-odd libraries that audio and MIDI bring along.
#include "SoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QtEndian>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <dlfcn.h>

namespace tunewick {

namespace {

// clang-format off: one function a line, which clang-format does not keep.
#define TUNEWICK_SDL_FUNCTIONS(X)                                                                                      \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_GetError)                                                                                                    \
    X(SDL_ClearError)                                                                                                  \
    X(SDL_RWFromFile)                                                                                                  \
    X(Mix_Init)                                                                                                        \
    X(Mix_Quit)                                                                                                        \
    X(Mix_SetSoundFonts)                                                                                               \
    X(Mix_OpenAudio)                                                                                                   \
    X(Mix_CloseAudio)                                                                                                  \
    X(Mix_HookMusicFinished)                                                                                           \
    X(Mix_LoadMUS_RW)                                                                                                  \
    X(Mix_FreeMusic)                                                                                                   \
    X(Mix_PlayMusic)                                                                                                   \
    X(Mix_HaltMusic)                                                                                                   \
    X(Mix_PauseMusic)                                                                                                  \
    X(Mix_ResumeMusic)
// clang-format on

// SDL2_mixer's functions, looked up once; never unloaded, as its threads may outlive a player.
struct SdlLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is the identifier being declared.
#define TUNEWICK_DECLARE(name) decltype(&::name) name = nullptr;
    TUNEWICK_SDL_FUNCTIONS(TUNEWICK_DECLARE)
#undef TUNEWICK_DECLARE
    QString error; // why it could not be loaded; empty when it was
};

const SdlLibrary& sdl()
{
    static const SdlLibrary library = [] {
        SdlLibrary loaded;
        // FluidSynth's OpenMP threads otherwise spin between their tasks, a fifth of what
        // playing MIDI costs; libgomp reads this when it is loaded, just below.
        if (qEnvironmentVariableIsEmpty("OMP_WAIT_POLICY"))
            qputenv("OMP_WAIT_POLICY", "passive");
        void* handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.error = QString::fromLocal8Bit(dlerror());
            return loaded;
        }
#define TUNEWICK_RESOLVE(name)                                                                                         \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                           \
    if (!loaded.name && loaded.error.isEmpty())                                                                        \
        loaded.error = QStringLiteral("SDL2_mixer lacks ") + QLatin1String(#name);
        TUNEWICK_SDL_FUNCTIONS(TUNEWICK_RESOLVE)
#undef TUNEWICK_RESOLVE
        return loaded;
    }();
    return library;
}

// Debian's small General MIDI set loads in tens of milliseconds; SDL2_mixer loads the
// soundfont again at every open, so the large sets would make opening slow.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// Two wave headers that SDL2_mixer 2.6 does not survive well: no channels makes it divide by
// zero and kill the program; a rate of a few hertz makes its audio thread convert each chunk
// into hundreds of megabytes, holding the audio lock for seconds. Such a file is refused
// before the library sees it; the text says why, and is empty for any other file.
QString waveHeaderProblem(const QByteArray& path)
{
    constexpr quint32 kLowestRate = 1000; // below any rate sound is recorded at
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return {};
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return {};
        if (chunk.startsWith("fmt ")) {
            const QByteArray format = file.read(8);
            if (format.size() < 8)
                return {};
            if (qFromLittleEndian<quint16>(format.constData() + 2) == 0)
                return QStringLiteral("Wave file has no channels");
            const quint32 rate = qFromLittleEndian<quint32>(format.constData() + 4);
            if (rate > 0 && rate < kLowestRate)
                return QStringLiteral("Wave file sample rate of %1 Hz is too low").arg(rate);
            return {};
        }
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (!file.seek(file.pos() + size + (size & 1)))
            return {};
    }
}

class SdlSoundPlayer;

// SDL's finished hook takes no context: the one live player and the sound it is for.
std::atomic<SdlSoundPlayer*> g_player{nullptr};
std::atomic<unsigned> g_generation{0};

class SdlSoundPlayer : public QObject, public SoundPlayer {
public:
    SdlSoundPlayer() { g_player = this; }

    ~SdlSoundPlayer() override
    {
        close();
        if (m_audioOpen) {
            // Setting the hook takes the audio lock, so no hook is running once it returns.
            sdl().Mix_HookMusicFinished(nullptr);
            sdl().Mix_CloseAudio();
            sdl().Mix_Quit();
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // A newer player may have taken over already.
        SdlSoundPlayer* self = this;
        g_player.compare_exchange_strong(self, nullptr);
    }

    bool open(const QByteArray& path) override
    {
        close();
        if (!openAudio())
            return false;
        // A pipe or a device would be read without end, or wait for a writer.
        const QFileInfo file(QFile::decodeName(path));
        if (file.exists() && !file.isFile()) {
            m_error = QStringLiteral("Not a file: ") + file.filePath();
            return false;
        }
        if (const QString problem = waveHeaderProblem(path); !problem.isEmpty()) {
            m_error = problem;
            return false;
        }
        SDL_RWops* source = sdl().SDL_RWFromFile(path.constData(), "rb");
        if (!source)
            return fail();
        // Looks at the content: a file named .mid that holds no MIDI fails here, not at play.
        m_music = sdl().Mix_LoadMUS_RW(source, 1);
        if (!m_music)
            return fail();
        m_atEnd = true;
        return true;
    }

    void close() override
    {
        if (!m_music)
            return;
        // Halting calls the finished hook at once; the notice it posts must not count.
        sdl().Mix_HaltMusic();
        ++g_generation;
        sdl().Mix_FreeMusic(m_music);
        // The paused flag outlives the sound it was set for.
        sdl().Mix_ResumeMusic();
        m_music = nullptr;
        m_playing = false;
    }

    void play() override
    {
        if (!m_music)
            return;
        if (m_atEnd) {
            ++g_generation;
            if (sdl().Mix_PlayMusic(m_music, 1) != 0) {
                fail();
                return;
            }
            m_atEnd = false;
        } else {
            sdl().Mix_ResumeMusic();
        }
        m_playing = true;
    }

    void pause() override
    {
        if (m_music)
            sdl().Mix_PauseMusic();
        m_playing = false;
    }

    void resume() override { play(); }

    // The MIDI backend can neither tell nor seek its place, and halting loses it: a stop is
    // a pause that the buttons treat as stopped.
    void stop() override { pause(); }

    bool isPlaying() const override { return m_playing; }
    QString errorText() const override { return m_error; }

private:
    bool openAudio()
    {
        if (m_audioOpen)
            return true;
        if (!sdl().error.isEmpty()) {
            m_error = sdl().error;
            return false;
        }
        sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return fail();
        sdl().Mix_Init(MIX_INIT_MID | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_MOD | MIX_INIT_OPUS);
        for (const char* font : kSoundFonts) {
            if (QFileInfo::exists(QString::fromLatin1(font))) {
                sdl().Mix_SetSoundFonts(font);
                break;
            }
        }
        // 512 frames, about 12 ms: Play is heard within about 25 ms. Twice that buffer saves a
        // little CPU but leaves wave files silent for up to 46 ms after Play.
        if (sdl().Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
            fail();
            sdl().Mix_Quit();
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        sdl().Mix_HookMusicFinished(&SdlSoundPlayer::musicFinished);
        m_audioOpen = true;
        return true;
    }

    bool fail()
    {
        m_error = QString::fromUtf8(sdl().SDL_GetError());
        sdl().SDL_ClearError();
        return false;
    }

    // On SDL's audio thread with the audio lock held (or inside Mix_HaltMusic): no Mix_* call here.
    static void SDLCALL musicFinished()
    {
        SdlSoundPlayer* player = g_player;
        if (!player)
            return;
        const unsigned generation = g_generation;
        QMetaObject::invokeMethod(
            player, [player, generation] { player->finished(generation); }, Qt::QueuedConnection);
    }

    void finished(unsigned generation)
    {
        // A notice from a sound since closed or started again is not for us.
        if (generation != g_generation || !m_music)
            return;
        m_playing = false;
        m_atEnd = true;
        notifyFinished();
    }

    bool m_audioOpen = false;
    Mix_Music* m_music = nullptr;
    bool m_playing = false;
    bool m_atEnd = false;
    QString m_error;
};

} // namespace

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer()
{
    return std::make_unique<SdlSoundPlayer>();
}

} // namespace tunewick
