// The only file that talks to SDL.
#include "SoundPlayer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>

namespace {

// Debian's small General MIDI set loads in tens of milliseconds; SDL2_mixer loads the
// soundfont again at every open, so the large sets would make opening slow.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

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
            Mix_HookMusicFinished(nullptr);
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        g_player = nullptr;
    }

    bool open(const QByteArray& path) override
    {
        close();
        if (!openAudio())
            return false;
        SDL_RWops* source = SDL_RWFromFile(path.constData(), "rb");
        if (!source)
            return fail();
        // Looks at the content: a file named .mid that holds no MIDI fails here, not at play.
        m_music = Mix_LoadMUS_RW(source, 1);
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
        Mix_HaltMusic();
        ++g_generation;
        Mix_FreeMusic(m_music);
        // The paused flag outlives the sound it was set for.
        Mix_ResumeMusic();
        m_music = nullptr;
        m_playing = false;
    }

    void play() override
    {
        if (!m_music)
            return;
        if (m_atEnd) {
            ++g_generation;
            if (Mix_PlayMusic(m_music, 1) != 0) {
                fail();
                return;
            }
            m_atEnd = false;
        } else {
            Mix_ResumeMusic();
        }
        m_playing = true;
    }

    void pause() override
    {
        if (m_music)
            Mix_PauseMusic();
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
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return fail();
        Mix_Init(MIX_INIT_MID | MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_MOD | MIX_INIT_OPUS);
        for (const char* font : kSoundFonts) {
            if (QFileInfo::exists(QString::fromLatin1(font))) {
                Mix_SetSoundFonts(font);
                break;
            }
        }
        // 512 frames, about 12 ms: Play is heard within about 25 ms. Twice that buffer saves a
        // little CPU but leaves wave files silent for up to 46 ms after Play.
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
            fail();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mix_HookMusicFinished(&SdlSoundPlayer::musicFinished);
        m_audioOpen = true;
        return true;
    }

    bool fail()
    {
        m_error = QString::fromUtf8(SDL_GetError());
        SDL_ClearError();
        return false;
    }

    // On SDL's audio thread with the audio lock held (or inside Mix_HaltMusic): no Mix_* call here.
    static void SDLCALL musicFinished()
    {
        SdlSoundPlayer* player = g_player;
        if (!player)
            return;
        const unsigned generation = g_generation;
        QMetaObject::invokeMethod(player, [player, generation] { player->finished(generation); },
                                  Qt::QueuedConnection);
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
