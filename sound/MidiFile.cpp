#include "sound/MidiFile.h"

#include "sound/SoundFileTypes.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace tunewick {

namespace {

constexpr qint64 kDefaultTempo = 500000; // microseconds a quarter note, until the file says
// FluidSynth counts ticks in an int.
constexpr qint64 kMaxTicks = std::numeric_limits<std::int32_t>::max();
constexpr qint64 kMaxDelta = 0x0FFFFFFF; // the most a four-byte length holds

struct Tempo {
    qint64 tick;
    qint64 microseconds; // a quarter note
};

void appendLength(QByteArray& out, qint64 value)
{
    char bytes[4];
    int count = 0;
    do {
        bytes[count++] = char(value & 0x7F);
        value >>= 7;
    } while (value > 0 && count < 4);
    while (count > 1)
        out += char(bytes[--count] | 0x80);
    out += bytes[0];
}

void appendBigEndian32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// One track's events as the clean file keeps them, each whole with its status byte, in order.
class TrackEvents {
public:
    void add(qint64 tick, const char* bytes, qsizetype size)
    {
        m_events.push_back({tick, m_bytes.size()});
        m_bytes.append(bytes, size);
    }

    std::size_t count() const { return m_events.size(); }
    qint64 tick(std::size_t event) const { return m_events[event].tick; }
    const char* bytes(std::size_t event) const { return m_bytes.constData() + m_events[event].at; }
    qsizetype size(std::size_t event) const
    {
        return (event + 1 < m_events.size() ? m_events[event + 1].at : m_bytes.size()) - m_events[event].at;
    }

private:
    struct Event {
        qint64 tick;
        qsizetype at;
    };
    QByteArray m_bytes;
    std::vector<Event> m_events;
};

// The clean file's one track, written event by event.
class TrackWriter {
public:
    // An event at tick (of the whole file): its bytes after the delta time.
    void add(qint64 tick, const char* bytes, qsizetype size)
    {
        qint64 delta = tick - m_tick;
        // A delta too long for its four bytes is carried by markers of one space.
        while (delta > kMaxDelta) {
            appendLength(m_data, kMaxDelta);
            m_data.append("\xFF\x06\x01 ", 4);
            delta -= kMaxDelta;
        }
        appendLength(m_data, delta);
        m_data.append(bytes, size);
        m_tick = tick;
    }

    // With its end of track at end, no earlier than its last event.
    QByteArray chunk(qint64 end) const
    {
        TrackWriter ended = *this;
        ended.add(std::max(end, m_tick), "\xFF\x2F\x00", 3);
        QByteArray out("MTrk");
        appendBigEndian32(out, quint32(ended.m_data.size()));
        return out + ended.m_data;
    }

private:
    QByteArray m_data;
    qint64 m_tick = 0;
};

// Reads one track's events from data[begin, limit).
class TrackReader {
public:
    // events counts those kept, this track's and the ones before it.
    TrackReader(const QByteArray& data, qsizetype begin, qsizetype limit, qint64 startTick, bool smpte,
                MidiMusic& music, std::vector<Tempo>& tempi, qint64& events)
        : m_data(data)
        , m_at(begin)
        , m_limit(limit)
        , m_tick(startTick)
        , m_smpte(smpte)
        , m_music(music)
        , m_tempi(tempi)
        , m_kept(events)
    {
    }

    // Reads to the end of track, the limit or the first bytes that are not MIDI (or come later
    // than FluidSynth can count), or until more events are kept than are played.
    void read()
    {
        while (m_at < m_limit && m_kept <= kMaxMidiEvents) {
            m_eventTick = m_tick;
            qint64 delta = 0;
            bool whole = readLength(delta) && m_tick + delta <= kMaxTicks && m_at < m_limit;
            m_tick += delta;
            if (whole) {
                const auto status = quint8(m_data[m_at]);
                if (status == 0xFF) {
                    ++m_at;
                    if (!readMeta())
                        return;
                } else if (status == 0xF0 || status == 0xF7) {
                    ++m_at;
                    whole = readSysEx(status);
                } else {
                    // System messages have no place in a file.
                    whole = status < 0xF0 && readChannelEvent();
                }
            }
            if (!whole) {
                damaged();
                return;
            }
        }
    }

    bool endedProperly() const { return m_ended; }
    qsizetype end() const { return m_at; }
    qint64 tick() const { return m_tick; }
    const TrackEvents& events() const { return m_events; }
    TrackEvents takeEvents() { return std::move(m_events); }

private:
    // The track ends here; what came before it plays.
    void damaged()
    {
        m_music.damaged = true;
        m_tick = m_eventTick; // a time read before bytes that were no event is no time
    }

    bool readLength(qint64& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_at >= m_limit)
                return false;
            const auto byte = quint8(m_data[m_at++]);
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    // False at the end of track, or when the event runs past the limit (damage).
    bool readMeta()
    {
        if (m_at >= m_limit) {
            damaged();
            return false;
        }
        const auto type = quint8(m_data[m_at++]);
        qint64 length = 0;
        if (!readLength(length) || length > m_limit - m_at) {
            damaged();
            return false;
        }
        const qsizetype at = m_at;
        m_at += qsizetype(length);
        if (type == 0x2F) {
            m_ended = true;
            m_music.lastTick = std::max(m_music.lastTick, m_tick);
            return false;
        }
        if (type == 0x51 && length >= 3 && !m_smpte) {
            const qint64 tempo
                = (qint64(quint8(m_data[at])) << 16) | (quint8(m_data[at + 1]) << 8) | quint8(m_data[at + 2]);
            if (tempo > 0) {
                m_tempi.push_back({m_tick, tempo});
                const char bytes[] = {'\xFF', '\x51', '\x03', m_data[at], m_data[at + 1], m_data[at + 2]};
                keep(bytes, sizeof bytes);
            }
        }
        return true;
    }

    bool readSysEx(quint8 status)
    {
        qint64 length = 0;
        if (!readLength(length) || length > m_limit - m_at)
            return false;
        const QByteArray packet = m_data.mid(m_at, qsizetype(length));
        m_at += qsizetype(length);
        if (status == 0xF0) {
            m_sysEx = packet;
            m_inSysEx = true;
        } else if (m_inSysEx) {
            m_sysEx += packet; // a continuation of the message begun by F0
        } else {
            return true; // an escape: bytes meant for the wire, not the synthesizer
        }
        if (m_sysEx.endsWith('\xF7')) {
            m_inSysEx = false;
            QByteArray event(1, '\xF0');
            appendLength(event, m_sysEx.size());
            event += m_sysEx;
            addMusic(event.constData(), event.size());
        }
        return true;
    }

    bool readChannelEvent()
    {
        auto status = quint8(m_data[m_at]);
        if (status & 0x80) {
            m_running = status;
            ++m_at;
        } else if (m_running == 0) {
            return false;
        } else {
            status = m_running;
        }
        const int size = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        if (m_limit - m_at < size)
            return false;
        char event[3] = {char(status), 0, 0};
        // A byte with its high bit set where a data byte belongs is still one (a notation
        // program wrote velocities of 0xCC): read as the most a data byte holds, as FluidSynth
        // takes it, so that such a note is struck loud rather than lost or silenced.
        for (int i = 0; i < size; ++i)
            event[i + 1] = char(std::min(quint8(m_data[m_at + i]), quint8(0x7F)));
        m_at += size;
        if ((status >> 4) == 0x9 && event[2] != 0) {
            ++m_music.notes;
            m_music.lastNoteTick = std::max(m_music.lastNoteTick, m_tick);
        }
        addMusic(event, size + 1);
        return true;
    }

    void keep(const char* bytes, qsizetype size)
    {
        m_events.add(m_tick, bytes, size);
        ++m_kept;
    }

    void addMusic(const char* bytes, qsizetype size)
    {
        keep(bytes, size);
        m_music.lastTick = std::max(m_music.lastTick, m_tick);
    }

    const QByteArray& m_data;
    qsizetype m_at;
    qsizetype m_limit;
    qint64 m_tick;
    qint64 m_eventTick = 0; // of the last whole event
    bool m_smpte;
    MidiMusic& m_music;
    std::vector<Tempo>& m_tempi;
    qint64& m_kept;
    TrackEvents m_events;
    quint8 m_running = 0;
    QByteArray m_sysEx;
    bool m_inSysEx = false;
    bool m_ended = false;
};

bool isChunkAt(const QByteArray& data, qsizetype at, const char* id)
{
    return at + 4 <= data.size() && data.mid(at, 4) == id;
}

// Four printable ASCII characters, as every chunk's name is.
bool isChunkNameAt(const QByteArray& data, qsizetype at)
{
    if (at + 8 > data.size())
        return false;
    return std::all_of(data.constData() + at, data.constData() + at + 4, [](char c) { return c >= 0x20 && c < 0x7F; });
}

double secondsAt(std::vector<Tempo>& tempi, qint64 tick, double division, double firstTempo)
{
    std::stable_sort(tempi.begin(), tempi.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    double microseconds = 0;
    qint64 from = 0;
    double tempo = firstTempo;
    for (const Tempo& change : tempi) {
        if (change.tick >= tick)
            break;
        microseconds += double(change.tick - from) * tempo;
        from = change.tick;
        tempo = double(change.microseconds);
    }
    microseconds += double(tick - from) * tempo;
    return microseconds / division / 1e6;
}

// The tracks as one: the earliest event first and, of events at one tick, the earlier track's
// first, as FluidSynth's player takes them; each track's own in its order.
QByteArray mergedTrack(const std::vector<TrackEvents>& tracks, qint64 end)
{
    using Next = std::pair<qint64, std::size_t>; // the tick of a track's next event, the track
    std::priority_queue<Next, std::vector<Next>, std::greater<>> queue;
    std::vector<std::size_t> next(tracks.size(), 0);
    for (std::size_t track = 0; track < tracks.size(); ++track)
        if (tracks[track].count() > 0)
            queue.emplace(tracks[track].tick(0), track);
    TrackWriter merged;
    while (!queue.empty()) {
        const auto [tick, track] = queue.top();
        queue.pop();
        const TrackEvents& events = tracks[track];
        std::size_t& event = next[track];
        merged.add(tick, events.bytes(event), events.size(event));
        if (++event < events.count())
            queue.emplace(events.tick(event), track);
    }
    return merged.chunk(end);
}

MidiMusic refused(const char* reason)
{
    MidiMusic music;
    music.refusal = reason;
    return music;
}

} // namespace

MidiMusic readMidiFile(const QByteArray& file)
{
    const QByteArray data = standardMidiFileOf(file);
    if (file.startsWith("RIFF") && data.isEmpty())
        return refused("its RIFF MIDI form holds no MIDI data");
    if (!data.startsWith("MThd"))
        return refused("it does not start as a MIDI file does");
    if (data.size() < 14)
        return refused("its MIDI header is cut short");
    const quint32 headerLength = qFromBigEndian<quint32>(data.constData() + 4);
    const quint16 format = qFromBigEndian<quint16>(data.constData() + 8);
    const quint16 trackCount = qFromBigEndian<quint16>(data.constData() + 10);
    const quint16 division = qFromBigEndian<quint16>(data.constData() + 12);
    if (headerLength < 6)
        return refused("its MIDI header is cut short");
    const bool smpte = (division & 0x8000) != 0;
    int ticksPerQuarter = division;
    qint64 firstTempo = kDefaultTempo;
    if (smpte) {
        // Frames a second and ticks a frame: written as ticks a second, one quarter a second.
        const int frames = -int(qint8(division >> 8));
        const int ticksPerFrame = division & 0xFF;
        if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || ticksPerFrame == 0)
            return refused("its MIDI header gives a time division that does not exist");
        ticksPerQuarter = (frames == 29 ? 30 : frames) * ticksPerFrame;
        firstTempo = frames == 29 ? 1001001 : 1000000; // 29.97 frames a second
    } else if (division == 0) {
        return refused("its MIDI header gives no time division");
    }

    MidiMusic music;
    std::vector<Tempo> tempi;
    std::vector<TrackEvents> tracks;
    if (smpte) {
        // Its ticks are written as quarter notes of the first tempo.
        const char bytes[]
            = {'\xFF', '\x51', '\x03', char(firstTempo >> 16), char((firstTempo >> 8) & 0xFF), char(firstTempo & 0xFF)};
        tracks.emplace_back().add(0, bytes, sizeof bytes);
    }
    qint64 events = 0;
    int tracksRead = 0;
    qint64 formatTwoStart = 0;
    auto at = qsizetype(std::min<qint64>(8 + qint64(headerLength), data.size()));
    if (const qsizetype track = data.indexOf("MTrk", 14); !isChunkNameAt(data, at) && track >= 0)
        at = track; // the header's length was wrong
    // A count of none is no count.
    while (at + 8 <= data.size() && (trackCount == 0 || tracksRead < trackCount)) {
        if (isChunkAt(data, at, "MThd"))
            break; // another file's header: the file was copied onto its own end
        if (!isChunkAt(data, at, "MTrk")) {
            if (!isChunkNameAt(data, at)) {
                // Bytes between chunks: the next track may still follow.
                at = data.indexOf("MTrk", at + 1);
                if (at < 0)
                    break;
                continue;
            }
            const qint64 length = qFromBigEndian<quint32>(data.constData() + at + 4);
            at = qsizetype(std::min<qint64>(at + 8 + length, data.size()));
            continue;
        }
        const qsizetype begin = at + 8;
        const qint64 declaredEnd = begin + qint64(qFromBigEndian<quint32>(data.constData() + at + 4));
        // The stated length is believed where another chunk, or the file's end, follows it.
        const bool believed
            = declaredEnd == data.size() || (declaredEnd < data.size() && isChunkNameAt(data, qsizetype(declaredEnd)));
        const qsizetype limit = believed ? qsizetype(declaredEnd) : data.size();
        TrackReader reader(data, begin, limit, format == 2 ? formatTwoStart : 0, smpte, music, tempi, events);
        reader.read();
        ++tracksRead;
        if (events > kMaxMidiEvents)
            return refused("it holds more MIDI events than can be played");
        // A track of texts alone still lasts to its end.
        music.lastTick = std::max(music.lastTick, reader.tick());
        if (reader.events().count() > 0)
            tracks.push_back(reader.takeEvents());
        if (format == 2)
            formatTwoStart = reader.tick();
        if (believed && (!reader.endedProperly() || !isChunkAt(data, reader.end(), "MTrk")))
            at = qsizetype(declaredEnd);
        else if (isChunkAt(data, reader.end(), "MTrk"))
            at = reader.end();
        else if (reader.end() < data.size())
            at = data.indexOf("MTrk", reader.end());
        else
            break;
        if (at < 0)
            break;
    }
    if (smpte)
        tempi.clear();
    music.seconds = secondsAt(tempi, music.lastTick, ticksPerQuarter, double(firstTempo));
    if (music.seconds > kMaxMidiSeconds)
        return refused("its MIDI events are timed beyond what can be played");
    music.lastNoteSeconds = secondsAt(tempi, music.lastNoteTick, ticksPerQuarter, double(firstTempo));

    QByteArray& out = music.standardMidiFile;
    out = QByteArray("MThd\0\0\0\6\0\0\0\1", 12);
    out += char(ticksPerQuarter >> 8);
    out += char(ticksPerQuarter & 0xFF);
    out += mergedTrack(tracks, music.lastTick);
    return music;
}

} // namespace tunewick
