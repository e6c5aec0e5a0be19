// The only file that talks to libpulse.
#include "sound/PulseOutput.h"

#include "sound/Library.h"
#include "sound/SdlOutput.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tunewick {

namespace {

#define TUNEWICK_PULSE_FUNCTIONS(X)                                                                                    \
    X(pa_threaded_mainloop_new)                                                                                        \
    X(pa_threaded_mainloop_free)                                                                                       \
    X(pa_threaded_mainloop_start)                                                                                      \
    X(pa_threaded_mainloop_stop)                                                                                       \
    X(pa_threaded_mainloop_lock)                                                                                       \
    X(pa_threaded_mainloop_unlock)                                                                                     \
    X(pa_threaded_mainloop_wait)                                                                                       \
    X(pa_threaded_mainloop_signal)                                                                                     \
    X(pa_threaded_mainloop_get_api)                                                                                    \
    X(pa_context_new)                                                                                                  \
    X(pa_context_unref)                                                                                                \
    X(pa_context_connect)                                                                                              \
    X(pa_context_disconnect)                                                                                           \
    X(pa_context_get_state)                                                                                            \
    X(pa_context_set_state_callback)                                                                                   \
    X(pa_context_get_server_info)                                                                                      \
    X(pa_operation_get_state)                                                                                          \
    X(pa_operation_unref)                                                                                              \
    X(pa_stream_new)                                                                                                   \
    X(pa_stream_unref)                                                                                                 \
    X(pa_stream_connect_playback)                                                                                      \
    X(pa_stream_disconnect)                                                                                            \
    X(pa_stream_get_state)                                                                                             \
    X(pa_stream_set_state_callback)                                                                                    \
    X(pa_stream_set_write_callback)                                                                                    \
    X(pa_stream_writable_size)                                                                                         \
    X(pa_stream_write)                                                                                                 \
    X(pa_stream_cork)                                                                                                  \
    X(pa_stream_flush)                                                                                                 \
    X(pa_stream_update_timing_info)                                                                                    \
    X(pa_stream_get_timing_info)

struct PulseLibrary {
    TUNEWICK_PULSE_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, PulseLibrary& table)
    {
        TUNEWICK_PULSE_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const PulseLibrary& pulse()
{
    static const PulseLibrary library = loadLibrary<PulseLibrary>("pulse", 0, "libpulse", "libpulse0");
    return library;
}

constexpr std::size_t kFrameBytes = sizeof(float) * kSampleChannels;
constexpr std::uint32_t bytesOf(int milliseconds)
{
    return std::uint32_t(kSampleRate * milliseconds / 1000 * kFrameBytes);
}
// What the server holds of ours (its sink a part of it), and how much of it must have played
// before it asks for more: it wakes us about twenty times a second. Pause drops what it holds,
// so its size costs no latency; Play is heard from the first of it.
constexpr std::uint32_t kHeldBytes = bytesOf(250);
constexpr std::uint32_t kRequestBytes = bytesOf(50);
// What was last written, to be written again after a pause: more than the server may hold.
constexpr std::size_t kHistoryBytes = 2 * std::size_t(kHeldBytes);

// The driver's name in the texts the user reads, as SDL's path names it.
const QByteArray kDriver = QByteArrayLiteral("pulseaudio");

} // namespace

bool isPulseAudioItself(const QByteArray& serverName)
{
    return !serverName.isEmpty() && !serverName.contains("PipeWire");
}

// A context and its one stream on libpulse's threaded loop. Everything here but the loop's
// callbacks runs under the loop's lock.
struct PulseOutput::Stream {
    const PulseLibrary& lib = pulse();
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Render render;
    Lost lost;
    QByteArray serverName;
    // Under the loop's lock: whether the write callback renders.
    bool rendering = false;
    bool corked = false;
    bool lostTold = false;
    // The last bytes written, a ring ending at historyEnd, and how many of its last the server
    // dropped unplayed at a pause.
    std::vector<char> history = std::vector<char>(kHistoryBytes);
    std::size_t historyEnd = 0;
    std::size_t kept = 0;
    // Where render writes, made once: libpulse copies from it.
    std::vector<float> block = std::vector<float>(kHeldBytes / sizeof(float));

    ~Stream()
    {
        if (!loop)
            return;
        lib.pa_threaded_mainloop_lock(loop);
        rendering = false;
        if (stream) {
            lib.pa_stream_set_state_callback(stream, nullptr, nullptr);
            lib.pa_stream_set_write_callback(stream, nullptr, nullptr);
            lib.pa_stream_disconnect(stream);
            lib.pa_stream_unref(stream);
        }
        if (context) {
            lib.pa_context_set_state_callback(context, nullptr, nullptr);
            lib.pa_context_disconnect(context);
            lib.pa_context_unref(context);
        }
        lib.pa_threaded_mainloop_unlock(loop);
        lib.pa_threaded_mainloop_stop(loop);
        lib.pa_threaded_mainloop_free(loop);
    }

    // False when no server answered.
    bool connect()
    {
        loop = lib.pa_threaded_mainloop_new();
        if (!loop)
            return false;
        context = lib.pa_context_new(lib.pa_threaded_mainloop_get_api(loop), "Tunewick");
        if (!context)
            return false;
        lib.pa_context_set_state_callback(context, &Stream::onContextState, this);
        if (lib.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        lib.pa_threaded_mainloop_lock(loop);
        if (lib.pa_threaded_mainloop_start(loop) < 0) {
            lib.pa_threaded_mainloop_unlock(loop);
            return false;
        }
        pa_context_state_t state = lib.pa_context_get_state(context);
        while (PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY) {
            lib.pa_threaded_mainloop_wait(loop);
            state = lib.pa_context_get_state(context);
        }
        const bool ready = state == PA_CONTEXT_READY;
        if (ready)
            wait(lib.pa_context_get_server_info(context, &Stream::onServerInfo, this));
        lib.pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    // False when the server would not take a stream.
    bool connectStream()
    {
        lib.pa_threaded_mainloop_lock(loop);
        const pa_sample_spec samples{.format = PA_SAMPLE_FLOAT32LE, .rate = kSampleRate, .channels = kSampleChannels};
        stream = lib.pa_stream_new(context, "Preview", &samples, nullptr);
        bool ready = false;
        if (stream) {
            lib.pa_stream_set_state_callback(stream, &Stream::onStreamState, this);
            lib.pa_stream_set_write_callback(stream, &Stream::onWritable, this);
            const pa_buffer_attr buffer{.maxlength = std::uint32_t(-1),
                                        .tlength = kHeldBytes,
                                        .prebuf = std::uint32_t(-1),
                                        .minreq = kRequestBytes,
                                        .fragsize = std::uint32_t(-1)};
            if (lib.pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
                == 0) {
                pa_stream_state_t state = lib.pa_stream_get_state(stream);
                while (PA_STREAM_IS_GOOD(state) && state != PA_STREAM_READY) {
                    lib.pa_threaded_mainloop_wait(loop);
                    state = lib.pa_stream_get_state(stream);
                }
                ready = state == PA_STREAM_READY;
            }
        }
        lib.pa_threaded_mainloop_unlock(loop);
        return ready;
    }

    void wait(pa_operation* operation) const
    {
        if (!operation)
            return;
        while (lib.pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            lib.pa_threaded_mainloop_wait(loop);
        lib.pa_operation_unref(operation);
    }

    void start()
    {
        lib.pa_threaded_mainloop_lock(loop);
        // After the end played out, what is left of it goes: Play starts the sound anew.
        if (!corked) {
            drop(lib.pa_stream_flush(stream, nullptr, nullptr));
            kept = 0;
        }
        rendering = true;
        // The stream is filled and uncorked on libpulse's thread, as all rendering is, once the
        // server answers: nothing else would wake that thread now.
        drop(lib.pa_stream_update_timing_info(stream, &Stream::onKick, this));
        lib.pa_threaded_mainloop_unlock(loop);
    }

    enum class Stop { Drop, Hold, PlayOut };
    void stop(Stop how)
    {
        lib.pa_threaded_mainloop_lock(loop);
        rendering = false;
        if (how != Stop::Hold)
            kept = 0;
        if (how != Stop::PlayOut && !corked) {
            // Corked, the server takes back from its sink what was not heard yet; what it then
            // holds of ours is what was not played.
            wait(lib.pa_stream_cork(stream, 1, &Stream::onDone, this));
            if (how == Stop::Hold) {
                wait(lib.pa_stream_update_timing_info(stream, &Stream::onDone, this));
                const pa_timing_info* timing = lib.pa_stream_get_timing_info(stream);
                const std::int64_t unplayed = timing ? timing->write_index - timing->read_index : 0;
                kept = std::size_t(std::clamp<std::int64_t>(unplayed, 0, kHistoryBytes)) / kFrameBytes * kFrameBytes;
            }
            wait(lib.pa_stream_flush(stream, &Stream::onDone, this));
            corked = true;
        }
        lib.pa_threaded_mainloop_unlock(loop);
    }

    void remember(const char* bytes, std::size_t size)
    {
        while (size > 0) {
            const std::size_t run = std::min(size, kHistoryBytes - historyEnd);
            std::memcpy(history.data() + historyEnd, bytes, run);
            historyEnd = (historyEnd + run) % kHistoryBytes;
            bytes += run;
            size -= run;
        }
    }

    // Copies what the last pause dropped, from its start, as far as it fits.
    std::size_t replay(char* to, std::size_t size)
    {
        size = std::min(size, kept);
        std::size_t from = (historyEnd + kHistoryBytes - kept) % kHistoryBytes;
        for (std::size_t done = 0; done < size;) {
            const std::size_t run = std::min(size - done, kHistoryBytes - from);
            std::memcpy(to + done, history.data() + from, run);
            from = (from + run) % kHistoryBytes;
            done += run;
        }
        return size;
    }

    void drop(pa_operation* operation) const
    {
        if (operation)
            lib.pa_operation_unref(operation);
    }

    void fill(std::size_t bytes)
    {
        while (rendering && bytes >= kFrameBytes) {
            const std::size_t size = std::min(bytes, block.size() * sizeof(float)) / kFrameBytes * kFrameBytes;
            auto* to = reinterpret_cast<char*>(block.data());
            // What a pause dropped is written again first: after it, each write appends to the
            // history, whose end stays what was written last.
            const std::size_t replayed = replay(to, size);
            kept -= replayed;
            if (size > replayed)
                render(reinterpret_cast<float*>(to + replayed), int((size - replayed) / kFrameBytes));
            remember(to, size);
            if (lib.pa_stream_write(stream, to, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= size;
        }
    }

    void tellLost()
    {
        if (lostTold || !lost)
            return;
        lostTold = true;
        rendering = false;
        lost(lostText(kDriver));
    }

    static void onContextState(pa_context* context, void* self)
    {
        auto* me = static_cast<Stream*>(self);
        const pa_context_state_t state = me->lib.pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state))
            me->tellLost();
        me->lib.pa_threaded_mainloop_signal(me->loop, 0);
    }

    static void onServerInfo(pa_context* /*context*/, const pa_server_info* info, void* self)
    {
        auto* me = static_cast<Stream*>(self);
        if (info && info->server_name)
            me->serverName = QByteArray(info->server_name);
        me->lib.pa_threaded_mainloop_signal(me->loop, 0);
    }

    static void onStreamState(pa_stream* stream, void* self)
    {
        auto* me = static_cast<Stream*>(self);
        if (!PA_STREAM_IS_GOOD(me->lib.pa_stream_get_state(stream)))
            me->tellLost();
        me->lib.pa_threaded_mainloop_signal(me->loop, 0);
    }

    static void onDone(pa_stream* /*stream*/, int /*success*/, void* self)
    {
        auto* me = static_cast<Stream*>(self);
        me->lib.pa_threaded_mainloop_signal(me->loop, 0);
    }

    static void onWritable(pa_stream* /*stream*/, std::size_t bytes, void* self)
    {
        static_cast<Stream*>(self)->fill(bytes);
    }

    // After start(): fills what the server has room for, then lets it play.
    static void onKick(pa_stream* /*stream*/, int /*success*/, void* self)
    {
        auto* me = static_cast<Stream*>(self);
        if (!me->rendering)
            return;
        me->fill(me->lib.pa_stream_writable_size(me->stream));
        if (me->corked) {
            me->drop(me->lib.pa_stream_cork(me->stream, 0, nullptr, nullptr));
            me->corked = false;
        }
    }
};

PulseOutput::PulseOutput(Servers servers) : m_servers(servers) {}

PulseOutput::~PulseOutput()
{
    close();
}

bool PulseOutput::open(Render render, Lost lost, QString& problem)
{
    close();
    m_answered = false;
    m_declined = false;
    if (!pulse().error.isEmpty()) {
        problem = pulse().error;
        return false;
    }
    auto stream = std::make_unique<Stream>();
    if (!stream->connect()) {
        // As SDL's path says when its PulseAudio driver finds no server.
        problem = QStringLiteral("sound server not running");
        return false;
    }
    m_answered = true;
    if (m_servers == Servers::PulseAudioOnly && !isPulseAudioItself(stream->serverName)) {
        m_declined = true;
        problem = QStringLiteral("not PulseAudio itself");
        return false;
    }
    stream->render = std::move(render);
    stream->lost = std::move(lost);
    if (!stream->connectStream()) {
        problem = noSoundText(kDriver, {}, /*started=*/true);
        return false;
    }
    m_stream = std::move(stream);
    return true;
}

void PulseOutput::close()
{
    if (!m_stream)
        return;
    m_stream.reset();
    // What the context, its thread and the stream freed goes back to the system, as SDL's path
    // does: otherwise it stays scattered in the allocator's arenas, a little more each time.
    malloc_trim(0);
}

bool PulseOutput::start(QString& problem)
{
    if (!m_stream) {
        problem = QStringLiteral("sound server not running");
        return false;
    }
    m_stream->start();
    return true;
}

void PulseOutput::stop()
{
    if (m_stream)
        m_stream->stop(Stream::Stop::Drop);
}

void PulseOutput::hold()
{
    if (m_stream)
        m_stream->stop(Stream::Stop::Hold);
}

void PulseOutput::finish()
{
    if (m_stream)
        m_stream->stop(Stream::Stop::PlayOut);
}

bool PulseOutput::serverAnswered() const
{
    return m_answered;
}

bool PulseOutput::declined() const
{
    return m_declined;
}

} // namespace tunewick
