/*
 * Feeds damaged sound files to the real SDL player and checks that each one either opens or is
 * refused with a text. Each kind of damage is a function that returns named files held in memory.
 * The one parameterised test writes them to a temporary folder and opens them in turn with a
 * single player, so whatever state one file leaves behind is carried into the next.
 */
#include "sound/SoundPlayer.h"

#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace tunewick {

namespace {

using Files = std::vector<std::pair<std::string, QByteArray>>;

// One kind of damage to one format, made from a fixed seed.
struct Damage {
    const char* name;
    // The test passes its own generator; kinds that need no chance ignore it.
    Files (*make)(std::mt19937& random);
    friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }
};

// A number from 0 to n - 1. n must be above zero, as the remainder by zero is undefined.
int below(std::mt19937& random, int n)
{
    return int(random() % unsigned(n));
}

// Any kind other than "mid" gives a wave.
QByteArray goodOf(const char* kind)
{
    return std::string(kind) == "mid" ? soundfiles::midiTune(4) : soundfiles::wave(0.5);
}

// The extension is a template argument so that each instance is a plain function that fits
// Damage::make.
template <const char* Extension>
Files randomBytes(std::mt19937& random)
{
    Files files;
    for (int i = 0; i < 50; ++i) {
        // 0 to 4095 bytes, so an empty file is possible.
        QByteArray bytes(below(random, 4096), '\0');
        for (char& byte : bytes)
            byte = char(random());
        files.emplace_back("random" + std::to_string(i) + Extension, bytes);
    }
    return files;
}

template <const char* Kind>
Files cut(std::mt19937& random)
{
    const QByteArray good = goodOf(Kind);
    Files files;
    // The length kept is at most one less than the whole, so every file has lost at least its last
    // byte.
    for (int i = 0; i < 200; ++i)
        files.emplace_back("cut" + std::to_string(i) + "." + Kind, good.left(below(random, int(good.size()))));
    return files;
}

template <const char* Kind>
Files flipped(std::mt19937& random)
{
    const QByteArray good = goodOf(Kind);
    Files files;
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes = good;
        // One to eight flips. Two may hit the same bit and cancel out, so a file can come out
        // undamaged.
        for (int flips = 1 + below(random, 8); flips > 0; --flips) {
            const qsizetype at = below(random, int(bytes.size()));
            // Inverts one bit: a draw of 3 gives the mask 0x08, which turns 0x4D into 0x45.
            bytes[at] = char(quint8(bytes[at]) ^ quint8(1U << below(random, 8)));
        }
        files.emplace_back("flipped" + std::to_string(i) + "." + Kind, bytes);
    }
    return files;
}

// Overwrites size bytes at the offset and leaves the caller's copy as it was. A value of 1 over
// four bytes becomes 00 00 00 01 in big-endian order and 01 00 00 00 in little-endian. The field
// must lie within the bytes. With size 2 only the low 16 bits are kept, so 0x7FFFFFFF and
// 0xFFFFFFFF both give FF FF.
QByteArray patched(QByteArray bytes, int at, quint32 value, bool bigEndian, int size = 4)
{
    for (int i = 0; i < size; ++i) {
        const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        bytes[at + i] = char((value >> shift) & 0xFF);
    }
    return bytes;
}

// Header fields that claim far more than the file holds, or nonsense.
Files midiHeaders(std::mt19937& /*random*/)
{
    const QByteArray midi = goodOf("mid");
    Files files;
    for (quint32 value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string v = std::to_string(value);
        // MIDI numbers are big-endian. The header chunk takes 14 bytes, so the first track's
        // length stands at 18, after its four-letter tag.
        files.emplace_back("mthd-length-" + v + ".mid", patched(midi, 4, value, true));
        files.emplace_back("mtrk-length-" + v + ".mid", patched(midi, 18, value, true));
        files.emplace_back("tracks-" + v + ".mid", patched(midi, 10, value, true, 2));
        files.emplace_back("division-" + v + ".mid", patched(midi, 12, value, true, 2));
    }
    return files;
}

Files waveHeaders(std::mt19937& /*random*/)
{
    const QByteArray wave = goodOf("wav");
    Files files;
    for (quint32 value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string v = std::to_string(value);
        // RIFF numbers are little-endian. These offsets hold for a format chunk of 16 bytes
        // directly followed by the data chunk, whose size is then at 40.
        files.emplace_back("riff-size-" + v + ".wav", patched(wave, 4, value, false));
        files.emplace_back("fmt-size-" + v + ".wav", patched(wave, 16, value, false));
        files.emplace_back("channels-" + v + ".wav", patched(wave, 22, value, false, 2));
        files.emplace_back("rate-" + v + ".wav", patched(wave, 24, value, false));
        files.emplace_back("bits-" + v + ".wav", patched(wave, 34, value, false, 2));
        files.emplace_back("data-size-" + v + ".wav", patched(wave, 40, value, false));
    }
    return files;
}

Files empty(std::mt19937& /*random*/)
{
    Files files;
    for (const char* extension : {".mid", ".wav", ".ogg", ".mp3"})
        files.emplace_back(std::string("empty") + extension, QByteArray());
    return files;
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kMid[] = "mid";
constexpr char kWav[] = "wav";
constexpr char kDotMid[] = ".mid";
constexpr char kDotWav[] = ".wav";
constexpr char kDotOgg[] = ".ogg";
constexpr char kDotMp3[] = ".mp3";

class BadSoundFiles : public testing::TestWithParam<Damage> {};

// Every bad file either plays or fails with a text; none crashes, and none hangs (the test's
// own time limit catches that).
TEST_P(BadSoundFiles, EachPlaysOrFailsWithAText)
{
    // The dummy driver needs no sound card. It is set before the player is made, so that SDL finds
    // it when it starts.
    qputenv("SDL_AUDIODRIVER", "dummy");
    TempFolder folder;
    const auto player = makeSdlSoundPlayer();
    // The seed is fixed and each kind starts a generator of its own, so a kind gets the same files
    // on every run, alone or with the others.
    std::mt19937 random(20261218);
    const Files files = GetParam().make(random);
    ASSERT_FALSE(files.empty());
    int opened = 0;
    for (const auto& [name, bytes] : files) {
        // Names the damaged file in any failure reported from this round.
        SCOPED_TRACE(name);
        const QByteArray path = folder.file(name.c_str());
        writeBytes(path, bytes);
        if (player->open(FilePath(path))) {
            ++opened;
            player->play();
            // Runs the event loop for a moment, so that playing gets under way before the close.
            QTest::qWait(2);
            player->close();
        } else {
            EXPECT_FALSE(player->errorText().isEmpty());
        }
    }
    std::printf("%zu files: %d opened and played, %zu failed with a text\n", files.size(), opened,
                files.size() - size_t(opened));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadSoundFiles,
                         testing::Values(Damage{"RandomMid", randomBytes<kDotMid>},
                                         Damage{"RandomWav", randomBytes<kDotWav>},
                                         Damage{"RandomOgg", randomBytes<kDotOgg>},
                                         Damage{"RandomMp3", randomBytes<kDotMp3>}, Damage{"CutMid", cut<kMid>},
                                         Damage{"CutWav", cut<kWav>}, Damage{"FlippedMid", flipped<kMid>},
                                         Damage{"FlippedWav", flipped<kWav>}, Damage{"MidiHeaders", midiHeaders},
                                         Damage{"WaveHeaders", waveHeaders}, Damage{"Empty", empty}),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
