#include "SoundFiles.h"

#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace soundfiles {

namespace {

void appendBig32(QByteArray& out, quint32 v)
{
    char bytes[4];
    qToBigEndian(v, bytes);
    out.append(bytes, 4);
}

void appendLittle(QByteArray& out, quint32 v, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray variableLength(quint32 v)
{
    QByteArray out(1, char(v & 0x7F));
    while (v >>= 7)
        out.prepend(char(0x80 | (v & 0x7F)));
    return out;
}

// At the default 120 beats a minute: 192 ticks a second.
constexpr int ticksPerQuarter = 96;

// Format 0: one track, which ends with its end-of-track event.
QByteArray standardMidiFile(const QByteArray& track)
{
    QByteArray file = "MThd";
    appendBig32(file, 6);
    file += QByteArray::fromHex("00000001");
    file += char(0);
    file += char(ticksPerQuarter);
    file += "MTrk";
    appendBig32(file, quint32(track.size()));
    return file + track;
}

} // namespace

QByteArray midi(double seconds)
{
    QByteArray track;
    track += QByteArray::fromHex("00C000");   // piano
    track += QByteArray::fromHex("00903C64"); // middle C on
    track += variableLength(quint32(seconds * 2 * ticksPerQuarter));
    track += QByteArray::fromHex("803C40");   // off
    track += QByteArray::fromHex("00FF2F00"); // end of track
    return standardMidiFile(track);
}

QByteArray midiTune(double seconds)
{
    constexpr int chordTicks = ticksPerQuarter / 2; // a quarter of a second
    const int chords = int(seconds * 4);
    QByteArray track = QByteArray::fromHex("00C000") + QByteArray::fromHex("00C130"); // piano, strings
    const char roots[] = {48, 53, 55, 52};
    for (int i = 0; i < chords; ++i) {
        const char root = roots[(i / 4) % 4];
        const char notes[] = {root, char(root + 4), char(root + 7), char(root + 12)};
        for (int n = 0; n < 4; ++n) {
            track += char(0);
            track += char(n < 2 ? 0x90 : 0x91);
            track += notes[n];
            track += char(90);
        }
        for (int n = 0; n < 4; ++n) {
            track += n == 0 ? variableLength(chordTicks) : QByteArray(1, char(0));
            track += char(n < 2 ? 0x80 : 0x81);
            track += notes[n];
            track += char(64);
        }
    }
    track += QByteArray::fromHex("00FF2F00");
    return standardMidiFile(track);
}

QByteArray wave(double seconds, int rate, int channels)
{
    const int frames = int(seconds * rate);
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            appendLittle(data, quint16(qint16(16000 * std::sin(2 * std::numbers::pi * 440 * i / rate))), 2);
    QByteArray file = "RIFF";
    appendLittle(file, quint32(36 + data.size()), 4);
    file += "WAVEfmt ";
    appendLittle(file, 16, 4);
    appendLittle(file, 1, 2); // PCM
    appendLittle(file, channels, 2);
    appendLittle(file, rate, 4);
    appendLittle(file, rate * 2 * channels, 4);
    appendLittle(file, 2 * channels, 2);
    appendLittle(file, 16, 2);
    file += "data";
    appendLittle(file, quint32(data.size()), 4);
    return file + data;
}

Level level(const QByteArray& samples16)
{
    Level result;
    double sum = 0;
    const qsizetype count = samples16.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = qFromLittleEndian<qint16>(samples16.constData() + 2 * i);
        result.peak = std::max(result.peak, std::abs(sample));
        sum += double(sample) * sample;
        if (std::abs(sample) > 3276)
            ++result.loudSamples;
    }
    result.rms = count ? std::sqrt(sum / double(count)) : 0;
    return result;
}

} // namespace soundfiles
