// The player the window drives: the playback engine over the sound output, on the window's event
// loop. The libraries are loaded at the first open, so starting the program maps none of the
// forty-odd libraries that audio and MIDI bring along.
#include "sound/SoundPlayer.h"

#include "core/Error.h"
#include "core/ExportRules.h"
#include "sound/FluidSynth.h"
#include "sound/Level.h"
#include "sound/MidiSynth.h"
#include "sound/Playback.h"
#include "sound/SampleSource.h"
#include "sound/SoundFonts.h"
#include "sound/SoundOutput.h"
#include "system/TextEncoding.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tunewick {

namespace {

// The engine's clock: the event loop of the thread that made it.
class EventLoopClock : public QObject, public PlaybackClock {
public:
    EventLoopClock()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (const std::function<void()> task = std::exchange(m_task, {}))
                task();
        });
    }

    void post(std::function<void()> task) override
    {
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    }
    void startTimer(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        m_task = std::move(task);
        m_timer.start(delay);
    }
    void cancelTimer() override
    {
        m_timer.stop();
        m_task = {};
    }

private:
    QTimer m_timer;
    std::function<void()> m_task;
};

// The synthesizer for a soundfont, loaded on a thread of its own. Not std::async: its state
// would make whoever lets go of it last wait for the load, the window among them.
class SynthLoad {
public:
    explicit SynthLoad(QByteArray soundFont)
    {
        std::promise<std::shared_ptr<const MidiSynth>> promise;
        m_synth = promise.get_future().share();
        try {
            // Told at once, by the open of a MIDI file, rather than at its Play.
            if (soundFont.isEmpty())
                throw Error(noSoundFontText().toUtf8());
            checkSoundFont(FilePath(soundFont));
        } catch (const Error&) {
            promise.set_exception(std::current_exception());
            return;
        }
        m_thread = std::thread([promise = std::move(promise), soundFont = std::move(soundFont)]() mutable {
            try {
                promise.set_value(std::make_shared<const MidiSynth>(soundFont));
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
    }
    ~SynthLoad()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    SynthLoad(const SynthLoad&) = delete;
    SynthLoad& operator=(const SynthLoad&) = delete;

    const PendingMidiSynth& synth() const { return m_synth; }
    bool isDone() const { return m_synth.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    PendingMidiSynth m_synth;
    std::thread m_thread;
};

class SdlSoundPlayer : public SoundPlayer {
public:
    explicit SdlSoundPlayer(std::function<QByteArray()> soundFont)
        : m_soundFont(std::move(soundFont))
        // Measures with a synthesizer of its own, on the soundfont the preview last loaded.
        , m_loudness([this, loaded = std::shared_ptr<const MidiSynth>(), loadedFrom = QByteArray()]() mutable {
            const QByteArray soundFont = loadedSoundFont();
            if (!loaded || loadedFrom != soundFont) {
                loaded = std::make_shared<const MidiSynth>(soundFont);
                loadedFrom = soundFont;
            }
            return loaded;
        })
        , m_output(makeSoundOutput())
        , m_engine(m_clock, *m_output)
    {
        m_engine.setFinishedHandler([this](const QString& error) {
            if (!error.isEmpty())
                m_error = error;
            notifyFinished();
        });
        m_engine.setOutputLostHandler([this] { notifyOutputLost(); });
    }

    ~SdlSoundPlayer() override
    {
        // The sources go before the loads they wait for.
        m_engine.unload();
    }

    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void prepare() override
    {
        if (m_load)
            return;
        // Loads of soundfonts since left are done with once they end.
        std::erase_if(m_leftLoads, [](const std::unique_ptr<SynthLoad>& load) { return load->isDone(); });
        QByteArray soundFont = m_soundFont();
        {
            const std::lock_guard lock(m_loadedMutex);
            m_loaded = soundFont;
        }
        m_load = std::make_unique<SynthLoad>(std::move(soundFont));
        m_loudness.prepare();
    }

    bool isPrepared() const override { return m_load && m_load->isDone(); }

    void setSoundFont(const FilePath& path) override
    {
        if (m_chosen == path)
            return;
        m_chosen = path;
        // None chosen nor installed: looked for again at each load, in case one was installed.
        if (path.isEmpty())
            m_soundFont = [] { return findSoundFont(); };
        else
            m_soundFont = [bytes = path.bytes()] { return bytes; };
        // Nothing loads before the first open asks for it: the program starts without audio.
        if (!m_load)
            return;
        m_leftLoads.push_back(std::move(m_load));
        prepare();
    }

    bool open(const FilePath& path) override
    {
        close();
        m_error.clear();
        // A pipe or a device would be read without end, or wait for a writer.
        const QFileInfo info(QFile::decodeName(path.bytes()));
        if (info.exists() && !info.isFile())
            return fail(QStringLiteral("Not a file: ") + info.filePath());
        std::unique_ptr<SampleSource> source;
        try {
            // Reads the header, or the MIDI file: what decodes is the engine's worker.
            source = openSource(path.bytes());
        } catch (const Error& error) {
            return fail(tunewick::errorText(error));
        }
        // At the level the export will have. The measure comes while the file is open, and
        // counts from the next start: the first Play, when it came in time (else the first
        // seconds' estimate, or the synthesizer's own level before that), or the Play after
        // the end, so that the level never changes under the user's ears.
        LevelledSource::Gain gain = [] { return 1.0; };
        if (const std::optional<double> target = ExportLevel{}.targetFor(source->isMidi())) {
            m_level = m_loudness.measure(path.bytes(), *target);
            gain = [level = m_level] { return level->gainNow(); };
        }
        m_engine.load(std::make_unique<LevelledSource>(std::move(source), std::move(gain)));
        return true;
    }

    void close() override
    {
        m_engine.unload();
        if (m_level)
            std::exchange(m_level, nullptr)->dropped = true;
    }

    bool isLevelMeasured() const override { return !m_level || m_level->ready; }

    void play() override { m_engine.play(); }
    void pause() override { m_engine.pause(); }

    bool isPlaying() const override { return m_engine.isPlaying(); }
    QString errorText() const override { return m_error; }
    QString outputProblem() const override { return m_engine.outputProblem(); }

private:
    std::unique_ptr<SampleSource> openSource(const QByteArray& path)
    {
        prepare();
        if (!m_load->isDone())
            // The soundfont still loads: the file plays once it has, and the window waits for
            // nothing.
            return openSampleSource(path, m_load->synth(), SourceUse::Preview);
        return openSampleSource(
            path,
            [this] {
                try {
                    return m_load->synth().get();
                } catch (const Error&) {
                    // Tried again at the next open: the user may have installed a soundfont meanwhile.
                    m_leftLoads.push_back(std::move(m_load));
                    throw;
                }
            },
            SourceUse::Preview);
    }

    QByteArray loadedSoundFont() const
    {
        const std::lock_guard lock(m_loadedMutex);
        return m_loaded;
    }

    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }

    std::function<QByteArray()> m_soundFont;
    std::optional<FilePath> m_chosen; // by setSoundFont
    QString m_error;
    std::unique_ptr<SynthLoad> m_load;
    std::vector<std::unique_ptr<SynthLoad>> m_leftLoads;
    // The soundfont of the latest load, which the loudness worker reads from its thread.
    mutable std::mutex m_loadedMutex;
    QByteArray m_loaded;
    LoudnessWorker m_loudness;
    std::shared_ptr<MeasuredLevel> m_level; // of the MIDI file open
    EventLoopClock m_clock;
    std::unique_ptr<AudioOutput> m_output;
    PlaybackEngine m_engine;
};

} // namespace

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer()
{
    return std::make_unique<SdlSoundPlayer>([] { return findSoundFont(); });
}

std::unique_ptr<SoundPlayer> makeSdlSoundPlayer(QStringList soundFonts)
{
    return std::make_unique<SdlSoundPlayer>([soundFonts = std::move(soundFonts)] { return findSoundFont(soundFonts); });
}

} // namespace tunewick
