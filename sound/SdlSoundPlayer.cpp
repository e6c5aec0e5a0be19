// The player the window drives: the playback engine over SDL's output, on the window's event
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
#include "sound/SdlOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <future>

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

std::shared_ptr<const MidiSynth> loadSynth(const QStringList& soundFonts)
{
    return std::make_shared<const MidiSynth>(findSoundFont(soundFonts));
}

class SdlSoundPlayer : public SoundPlayer {
public:
    explicit SdlSoundPlayer(QStringList soundFonts)
        : m_soundFonts(std::move(soundFonts))
        , m_output(makeSdlOutput())
        , m_engine(m_clock, *m_output)
        , m_loudness([fonts = m_soundFonts] { return loadSynth(fonts); })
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
        m_engine.unload();
        if (m_synth.valid())
            m_synth.wait();
    }

    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void prepare() override
    {
        if (!m_synth.valid())
            m_synth = std::async(std::launch::async, loadSynth, m_soundFonts).share();
        m_loudness.prepare();
    }

    bool open(const QByteArray& path) override
    {
        close();
        m_error.clear();
        // A pipe or a device would be read without end, or wait for a writer.
        const QFileInfo info(QFile::decodeName(path));
        if (info.exists() && !info.isFile())
            return fail(QStringLiteral("Not a file: ") + info.filePath());
        std::unique_ptr<SampleSource> source;
        try {
            // Reads the header, or the MIDI file: what decodes is the engine's worker.
            source = openSampleSource(
                path, [this] { return synth(); }, SourceUse::Preview);
        } catch (const Error& error) {
            return fail(QString::fromUtf8(error.what()));
        }
        // At the level the export will have. The measure comes while the file is open, and
        // counts from the next start: the first Play, when it came in time (else the first
        // seconds' estimate, or the synthesizer's own level before that), or the Play after
        // the end, so that the level never changes under the user's ears.
        LevelledSource::Gain gain = [] { return 1.0; };
        if (const std::optional<double> target = ExportLevel{}.targetFor(source->isMidi())) {
            m_level = m_loudness.measure(path, *target);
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
    std::shared_ptr<const MidiSynth> synth()
    {
        prepare();
        try {
            return m_synth.get();
        } catch (const Error&) {
            // Tried again at the next open: the user may have installed a soundfont meanwhile.
            m_synth = {};
            throw;
        }
    }

    bool fail(const QString& text)
    {
        m_error = text;
        return false;
    }

    QStringList m_soundFonts;
    QString m_error;
    std::shared_future<std::shared_ptr<const MidiSynth>> m_synth;
    EventLoopClock m_clock;
    std::unique_ptr<AudioOutput> m_output;
    PlaybackEngine m_engine;
    LoudnessWorker m_loudness;
    std::shared_ptr<MeasuredLevel> m_level; // of the MIDI file open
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
