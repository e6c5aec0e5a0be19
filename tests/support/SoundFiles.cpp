/*
 * Builds sound files in memory, by hand or through libsndfile, and measures captured sound. MIDI
 * data is put together as one track of delta times and events, then wrapped in its headers. RIFF
 * data is assembled from the inside out, since a chunk's size stands before its contents. Formats
 * that need a real encoder go through an in-memory file that libsndfile reaches by callbacks. For
 * measuring, capture16() turns float samples into the 16-bit ones that level() reads.
 */
#include "tests/support/SoundFiles.h"

#include "sound/SndFileLibrary.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundfiles {

namespace {

// MIDI files store their numbers with the high byte first, RIFF files with the low byte first;
// hence this helper and appendLittle().
void appendBig32(QByteArray& out, quint32 v)
{
    char bytes[4];
    qToBigEndian(v, bytes);
    out.append(bytes, 4);
}

// Writes the low size bytes of v and drops the rest. Negative samples passed through the unsigned
// type keep their two's complement form: -2 in two bytes becomes FE FF.
void appendLittle(QByteArray& out, quint32 v, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// MIDI's variable-length number: seven bits a byte, highest group first, with the top bit set on
// every byte but the last. The low group is made first and the others are put before it, so 96
// gives 60, 192 gives 81 40, and 0 still gives one byte.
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
    // The division is two bytes with a high byte of 0, so ticksPerQuarter has to stay below 256
    // here, and below 128 if the char is signed and must not narrow.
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
    // The delta time before the note off, which therefore has no leading 00 of its own. Two
    // quarters pass each second, so 0.5 seconds gives 96 ticks.
    track += variableLength(quint32(seconds * 2 * ticksPerQuarter));
    track += QByteArray::fromHex("803C40");   // off
    track += QByteArray::fromHex("00FF2F00"); // end of track
    return standardMidiFile(track);
}

// Four-note major chords, each a quarter of a second long and following one another without a gap.
// The root changes every four chords, so the pattern of roots repeats after four seconds. The two
// lower notes go to the piano on channel 0, the two upper ones to the strings on channel 1. A
// length that is no multiple of a quarter second is cut down to one.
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
            // Only the first note off carries the chord's length; the other three follow with a
            // delta of 0, so all four notes end together.
            track += n == 0 ? variableLength(chordTicks) : QByteArray(1, char(0));
            track += char(n < 2 ? 0x80 : 0x81);
            track += notes[n];
            track += char(64);
        }
    }
    track += QByteArray::fromHex("00FF2F00");
    return standardMidiFile(track);
}

QByteArray midiHanging(double seconds)
{
    QByteArray track = QByteArray::fromHex("00C000");                      // piano
    // The second and third notes have no status byte: they use MIDI's running status and repeat
    // the 90 of the first. Each is a delta of 0, a key and a velocity.
    track += QByteArray::fromHex("00903C64") + QByteArray::fromHex("0040") // C, E, G on
        + QByteArray::fromHex("64") + QByteArray::fromHex("004364");
    track += variableLength(quint32(seconds * 2 * ticksPerQuarter));
    track += QByteArray::fromHex("FF2F00"); // end of track, no note off
    return standardMidiFile(track);
}

// The bytes in before go between the form type and the data chunk as they are, so they have to be
// whole chunks with their own headers and padding. The RIFF size counts everything after itself,
// "RMID" included.
QByteArray rmid(const QByteArray& smf, const QByteArray& before)
{
    QByteArray body = "RMID" + before + "data";
    appendLittle(body, quint32(smf.size()), 4);
    body += smf;
    QByteArray file = "RIFF";
    appendLittle(file, quint32(body.size()), 4);
    return file + body;
}

namespace {

// RIFF chunks start at even offsets, so odd data is followed by a zero byte that the size field
// does not count. With pad false that byte is left out, and whatever comes next starts at an odd
// offset.
QByteArray riffChunk(const char* id, const QByteArray& data, bool pad = true)
{
    QByteArray chunk(id, 4);
    appendLittle(chunk, quint32(data.size()), 4);
    chunk += data;
    if (pad && data.size() % 2 != 0)
        chunk += '\0';
    return chunk;
}

// One 38-byte phdr record: 20 for the name, cut or filled with zeros, then 2 for the program, 2
// for the bank and 14 left at zero.
QByteArray presetHeader(const char* name, int program, int bank)
{
    QByteArray record(name);
    record.resize(20, '\0');
    appendLittle(record, quint32(program), 2);
    appendLittle(record, quint32(bank), 2);
    record += QByteArray(14, '\0'); // bag index, library, genre, morphology
    return record;
}

} // namespace

// A SoundFont with a preset list but no zones, instruments or sample headers, and silent sample
// data. It lists melodicPrograms presets in bank 0, numbered from 0, and one drum preset in bank
// 128. With oddSamples the sample chunk has 101 bytes and neither it nor its list is padded, so a
// reader that always skips a pad byte loses its place.
QByteArray soundFontOutline(int melodicPrograms, bool oddSamples)
{
    const QByteArray info = "INFO" + riffChunk("ifil", QByteArray("\x02\0\x01\0", 4)) + riffChunk("INAM", "Outline\0");
    const QByteArray samples = "sdta" + riffChunk("smpl", QByteArray(oddSamples ? 101 : 100, '\0'), !oddSamples);
    QByteArray presets;
    for (int program = 0; program < melodicPrograms; ++program)
        presets += presetHeader("Melodic", program, 0);
    presets += presetHeader("Drums", 0, 128);
    // The format ends the preset list with a terminal record that is no preset, so a reader counts
    // one fewer than there are records.
    presets += presetHeader("EOP", 0, 0);
    const QByteArray pdta = "pdta" + riffChunk("phdr", presets);
    // Unpadded, the preset list follows an odd sample list at once.
    const QByteArray body
        = "sfbk" + riffChunk("LIST", info) + riffChunk("LIST", samples, !oddSamples) + riffChunk("LIST", pdta);
    return riffChunk("RIFF", body);
}

QByteArray wave(double seconds, int rate, int channels)
{
    const int frames = int(seconds * rate);
    QByteArray data;
    // Samples are interleaved: every channel gets the same 440 Hz value before the next frame
    // begins.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            appendLittle(data, quint16(qint16(16000 * std::sin(2 * std::numbers::pi * 440 * i / rate))), 2);
    QByteArray file = "RIFF";
    // 36 is what stands between this field and the samples: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header.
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

namespace {

// G.711 µ-law and A-law, as the reference encoders compute them.
quint8 muLaw(int sample)
{
    constexpr int bias = 0x84;
    const int sign = sample < 0 ? 0x80 : 0;
    // The limit keeps the biased value within 15 bits: 32635 + 132 is 32767. The bias also makes
    // sure a bit from 0x80 up is set, which the search for the exponent below relies on.
    int magnitude = std::min(std::abs(sample), 32635) + bias;
    int exponent = 7;
    for (int mask = 0x4000; !(magnitude & mask) && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    // All bits are inverted in the stored byte. A sample of 0 has magnitude 132, exponent 0 and
    // mantissa 0, so silence is stored as FF.
    return quint8(~(sign | (exponent << 4) | mantissa));
}

quint8 aLaw(int sample)
{
    const int sign = sample >= 0 ? 0x80 : 0;
    int magnitude = std::min(std::abs(sample), 32767) >> 3;
    int exponent = 0;
    int mantissa = 0;
    // Values below 32 form the linear segment with exponent 0. Larger ones are halved until they
    // fit below 64, and each halving raises the exponent; 4095, the largest, ends at exponent 7
    // and mantissa 15.
    if (magnitude < 32) {
        mantissa = magnitude >> 1;
    } else {
        exponent = 1;
        while (magnitude >= 64 && exponent < 7) {
            magnitude >>= 1;
            ++exponent;
        }
        mantissa = (magnitude >> 1) & 0x0F;
    }
    // A-law flips every other bit of the stored byte. Here the sign bit is set for samples of 0
    // and above, so silence is 80 xor 55, or D5.
    return quint8((sign | (exponent << 4) | mantissa) ^ 0x55);
}

constexpr int kImaSteps[89]
    = {7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
       31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
       130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
       544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
       2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
       9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How far each nibble moves the place in kImaSteps: small differences (0 to 3) step back by one,
// larger ones move on by 2 to 8. The second half repeats the first because bit 3 is only the sign.
constexpr int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Mono IMA ADPCM blocks of 256 bytes: a 4-byte header, then 505 samples in all.
QByteArray imaAdpcm(const std::vector<int>& samples, int& samplesPerBlock)
{
    constexpr int blockBytes = 256;
    samplesPerBlock = (blockBytes - 4) * 2 + 1;
    QByteArray out;
    // Each block starts afresh from its first sample, stored whole in the header, and from step
    // index 0, so it can be decoded alone. The last block is filled up with zero samples.
    for (size_t start = 0; start < samples.size(); start += size_t(samplesPerBlock)) {
        int predictor = samples[start];
        int index = 0;
        appendLittle(out, quint16(qint16(predictor)), 2);
        out += char(index);
        out += char(0);
        quint8 pending = 0;
        for (int i = 1; i < samplesPerBlock; ++i) {
            const size_t at = start + size_t(i);
            const int sample = at < samples.size() ? samples[at] : 0;
            const int step = kImaSteps[index];
            int difference = sample - predictor;
            int nibble = difference < 0 ? 8 : 0;
            difference = std::abs(difference);
            // delta is rebuilt exactly as a decoder does it, from the step's eighth and the parts
            // whose bits are set. With step 7 and a difference of 5, the parts are 7, 3 and 1: the
            // nibble becomes 3 and delta 0 + 3 + 1 = 4.
            int delta = step >> 3;
            for (int bit = 4, part = step; bit >= 1; bit >>= 1, part >>= 1) {
                if (difference >= part) {
                    nibble |= bit;
                    difference -= part;
                    delta += part;
                }
            }
            // The next difference is taken from the decoded value, not the true sample, so
            // rounding errors do not add up.
            predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
            index = std::clamp(index + kImaIndex[nibble], 0, 88);
            // The earlier sample goes into the low nibble. The 504 samples after the header's make
            // an even count, so no half-filled byte is left at the end of a block.
            if (i % 2 == 1) {
                pending = quint8(nibble);
            } else {
                out += char(pending | (nibble << 4));
            }
        }
    }
    return out;
}

// Mono MS ADPCM blocks of 256 bytes with the first of the seven standard predictors.
QByteArray msAdpcm(const std::vector<int>& samples, int& samplesPerBlock)
{
    constexpr int blockBytes = 256;
    constexpr int adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    // The 7-byte header holds two whole samples and each remaining byte two more: 249 * 2 + 2 =
    // 500.
    samplesPerBlock = (blockBytes - 7) * 2 + 2;
    QByteArray out;
    const auto at = [&](size_t i) { return i < samples.size() ? samples[i] : 0; };
    for (size_t start = 0; start < samples.size(); start += size_t(samplesPerBlock)) {
        int delta = 16;
        // The header stores the later of the two samples first, and decoding goes on from that
        // one.
        int sample1 = at(start + 1);
        int sample2 = at(start);
        out += char(0); // predictor: coefficients 256 and 0
        appendLittle(out, quint16(qint16(delta)), 2);
        appendLittle(out, quint16(qint16(sample1)), 2);
        appendLittle(out, quint16(qint16(sample2)), 2);
        quint8 pending = 0;
        for (int i = 2; i < samplesPerBlock; ++i) {
            // With coefficients 256 and 0 the prediction is simply the previous decoded sample;
            // sample2 has no weight in it.
            const int predicted = (sample1 * 256) >> 8;
            const int error = at(start + size_t(i)) - predicted;
            // The error in units of delta, rounded and held to four signed bits. With a prediction
            // of 0, a sample of 50 and delta 16, this gives 3 and decodes to 48.
            const int nibble = std::clamp(int(std::lround(double(error) / delta)), -8, 7);
            const int decoded = std::clamp(predicted + nibble * delta, -32768, 32767);
            sample2 = sample1;
            sample1 = decoded;
            // Small nibbles shrink the step and large ones widen it, but never below 16: after a
            // 3, 230 * 16 / 256 would be 14 and stays 16, while after a 7 it grows to 38. The mask
            // turns -8 to -1 into the indexes 8 to 15.
            delta = std::max(16, (adaptation[nibble & 0x0F] * delta) >> 8);
            // Unlike in the IMA blocks, the earlier sample takes the high nibble.
            if (i % 2 == 0)
                pending = quint8((nibble & 0x0F) << 4);
            else
                out += char(pending | (nibble & 0x0F));
        }
    }
    return out;
}

} // namespace

// A mono 440 Hz tone that swells evenly from silence to about half of full scale, the same samples
// for every encoding, so decoded results can be compared. The switch sets the format fields and
// the data; the headers are then built around them.
QByteArray waveRamp(double seconds, WaveEncoding encoding)
{
    constexpr int rate = 22050;
    const int frames = int(seconds * rate);
    std::vector<int> samples;
    samples.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i)
        samples.push_back(int(16383.0 * i / frames * std::sin(2 * std::numbers::pi * 440 * i / rate)));

    int formatTag = 1;
    int bits = 16;
    int blockAlign = 2;
    // Stays 0 for encodings without blocks of samples, which also selects how the byte rate is
    // worked out.
    int samplesPerBlock = 0;
    QByteArray data;
    switch (encoding) {
    case WaveEncoding::Pcm8:
        bits = 8;
        blockAlign = 1;
        // 8-bit wave samples are unsigned, with silence at 128.
        for (int v : samples)
            data += char(quint8((v >> 8) + 128));
        break;
    case WaveEncoding::Pcm16:
        for (int v : samples)
            appendLittle(data, quint32(v), 2);
        break;
    case WaveEncoding::Pcm24:
        bits = 24;
        blockAlign = 3;
        for (int v : samples)
            appendLittle(data, quint32(v * 256), 3);
        break;
    case WaveEncoding::Pcm32:
        bits = 32;
        blockAlign = 4;
        for (int v : samples)
            appendLittle(data, quint32(v * 65536), 4);
        break;
    case WaveEncoding::Float32: {
        formatTag = 3;
        bits = 32;
        blockAlign = 4;
        for (int v : samples) {
            const float f = float(v) / 32768.0F;
            quint32 raw = 0;
            std::memcpy(&raw, &f, 4);
            appendLittle(data, raw, 4);
        }
        break;
    }
    case WaveEncoding::MuLaw:
    case WaveEncoding::ALaw:
        formatTag = encoding == WaveEncoding::MuLaw ? 7 : 6;
        bits = 8;
        blockAlign = 1;
        for (int v : samples)
            data += char(encoding == WaveEncoding::MuLaw ? muLaw(v) : aLaw(v));
        break;
    case WaveEncoding::ImaAdpcm:
        formatTag = 0x11;
        bits = 4;
        blockAlign = 256;
        data = imaAdpcm(samples, samplesPerBlock);
        break;
    case WaveEncoding::MsAdpcm:
        formatTag = 2;
        bits = 4;
        blockAlign = 256;
        data = msAdpcm(samples, samplesPerBlock);
        break;
    }

    QByteArray format;
    appendLittle(format, quint32(formatTag), 2);
    appendLittle(format, 1, 2);
    appendLittle(format, rate, 4);
    // Bytes per second. A block encoding spreads its block over the samples it holds: for IMA,
    // 22050 * 256 / 505 gives 11177.
    appendLittle(format, quint32(samplesPerBlock ? rate * blockAlign / samplesPerBlock : rate * blockAlign), 4);
    appendLittle(format, quint32(blockAlign), 2);
    appendLittle(format, quint32(bits), 2);
    if (encoding == WaveEncoding::MsAdpcm) {
        constexpr int coefficients[7][2]
            = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
        // The size of the extension that follows: 2 bytes for the samples per block, 2 for the
        // number of coefficient pairs and 4 for each of the 7 pairs, 32 in all.
        appendLittle(format, 4 + 7 * 4, 2);
        appendLittle(format, quint32(samplesPerBlock), 2);
        appendLittle(format, 7, 2);
        for (const auto& pair : coefficients) {
            appendLittle(format, quint32(quint16(qint16(pair[0]))), 2);
            appendLittle(format, quint32(quint16(qint16(pair[1]))), 2);
        }
    } else if (encoding == WaveEncoding::ImaAdpcm) {
        appendLittle(format, 2, 2);
        appendLittle(format, quint32(samplesPerBlock), 2);
    } else if (formatTag != 1) {
        // Formats other than PCM carry the extension size even when it is 0; plain PCM stops at 16
        // bytes.
        appendLittle(format, 0, 2);
    }
    QByteArray file = "RIFF";
    QByteArray body = "WAVEfmt ";
    appendLittle(body, quint32(format.size()), 4);
    body += format;
    // The fact chunk gives the true length, which padded blocks hide: half a second is 11025
    // frames, but IMA stores 22 blocks of 505, or 11110.
    if (formatTag != 1) {
        body += "fact";
        appendLittle(body, 4, 4);
        appendLittle(body, quint32(frames), 4);
    }
    body += "data";
    appendLittle(body, quint32(data.size()), 4);
    body += data;
    // The pad byte comes after the data size was written and before the RIFF size, so only the
    // latter counts it.
    if (data.size() & 1)
        body += char(0);
    appendLittle(file, quint32(body.size()), 4);
    return file + body;
}

namespace {

// A file in memory that libsndfile writes, seeks and reads back as it encodes.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t at = 0;

    static MemoryFile& of(void* data) { return *static_cast<MemoryFile*>(data); }
    static sf_count_t length(void* data) { return of(data).bytes.size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* data)
    {
        MemoryFile& file = of(data);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : file.bytes.size();
        // A position before the start is held at 0, but one past the end is allowed; a later write
        // fills the gap with zeros.
        file.at = std::max<sf_count_t>(0, base + offset);
        return file.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* data)
    {
        MemoryFile& file = of(data);
        // At or past the end nothing is left, so the count is 0, which tells libsndfile that the
        // file has ended.
        const sf_count_t done = std::clamp<sf_count_t>(file.bytes.size() - file.at, 0, count);
        std::memcpy(to, file.bytes.constData() + file.at, std::size_t(done));
        file.at += done;
        return done;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* data)
    {
        MemoryFile& file = of(data);
        const sf_count_t end = file.at + count;
        if (end > file.bytes.size())
            file.bytes.resize(qsizetype(end), '\0');
        std::memcpy(file.bytes.data() + file.at, from, std::size_t(count));
        file.at += count;
        return count;
    }
    static sf_count_t tell(void* data) { return of(data).at; }
};

} // namespace

// Encodes a 440 Hz tone at half scale, the same in every channel, in a libsndfile format code. It
// throws instead of returning a partial file, so a library that is unavailable or lacks the
// encoder shows up as an error with its reason.
QByteArray encodedTone(int format, int rate, int channels, double seconds)
{
    const tunewick::SndFileLibrary& sf = tunewick::sndFile();
    if (!sf.error.isEmpty())
        throw std::runtime_error(sf.error.toStdString());
    MemoryFile memory;
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write, &MemoryFile::tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf.sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
        throw std::runtime_error("libsndfile cannot write the format " + std::to_string(format) + ": "
                                 + sf.sf_strerror(nullptr));
    const auto frames = sf_count_t(seconds * rate);
    // The count passed to sf_writef_float() is in frames, while the buffer holds frames times
    // channels samples.
    std::vector<float> samples(std::size_t(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)]
                = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    const sf_count_t written = sf.sf_writef_float(file, samples.data(), frames);
    // Closing comes first in the condition, so the handle is released even after a short write. It
    // also writes what the encoder still holds and completes the headers, so memory.bytes is whole
    // only from here on and memory has to live until then.
    if (sf.sf_close(file) != 0 || written != frames)
        throw std::runtime_error("libsndfile could not finish the format " + std::to_string(format));
    return memory.bytes;
}

const std::vector<SoundFormat>& playedFormats()
{
    // Built once, on the first call. Each entry keeps a function instead of the bytes, so a file
    // is encoded only when a test asks for it, and a missing encoder fails just there.
    static const std::vector<SoundFormat> formats = {
        {"mid", "a Standard MIDI File", [] { return midi(0.5); }},
        {"midi", "a Standard MIDI File", [] { return midi(0.5); }},
        {"kar", "a Standard MIDI File, as karaoke files are", [] { return midi(0.5); }},
        {"rmi", "a MIDI file in an RMID wrapper", [] { return rmid(midi(0.5)); }},
        {"wav", "16-bit PCM wave", [] { return encodedTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0.5); }},
        {"ogg", "Ogg Vorbis", [] { return encodedTone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0.5); }},
        {"oga", "Ogg Vorbis", [] { return encodedTone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 1, 0.5); }},
        {"opus", "Ogg Opus", [] { return encodedTone(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 0.5); }},
        {"flac", "FLAC", [] { return encodedTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.5); }},
        {"mp3", "MPEG layer III", [] { return encodedTone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 0.5); }},
    };
    return formats;
}

// Takes little-endian 16-bit samples of all channels together; an odd last byte is ignored.
// Working in int lets std::abs() handle -32768. A sample is loud above 3276, a tenth of full
// scale, and empty input gives an rms of 0.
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

QByteArray capture16(const QByteArray& floatCapture)
{
    const qsizetype count = floatCapture.size() / 4;
    QByteArray samples(count * 2, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        const float sample = qFromLittleEndian<float>(floatCapture.constData() + 4 * i);
        // Full scale is 32768, so 0.5 becomes 16384. The clamp is needed because 1.0 would give
        // 32768, one more than fits; it becomes 32767.
        const auto value = qint16(std::lrint(std::clamp(double(sample) * 32768.0, -32768.0, 32767.0)));
        qToLittleEndian<qint16>(value, samples.data() + 2 * i);
    }
    return samples;
}

} // namespace soundfiles
