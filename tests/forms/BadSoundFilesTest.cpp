/*
 * Feeds the sound player about a thousand damaged files and checks that each one either opens or
 * leaves an error text, within a time limit. One function builds the files in memory as pairs of
 * name and bytes. The test then writes them one by one into a temporary folder and runs the same
 * player object through them, so whatever state one file leaves behind meets the next. The name
 * tells the kind of damage and is printed with a failure.
 */
#include "SoundPlayer.h"

#include "SoundFiles.h"
#include "TempFolder.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

namespace tunewick {

namespace {

// Bad sound files of every kind the player may meet, made from a fixed seed.
std::vector<std::pair<std::string, QByteArray>> badSoundFiles()
{
    // Every draw comes from this one generator, so adding, removing or reordering a draw changes
    // all the files built after it.
    std::mt19937 random(20261218);
    // Gives 0 to n - 1, so n must be above zero. The plain remainder yields the same numbers with
    // every standard library, which the standard distributions do not promise.
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    const QByteArray midi = soundfiles::midiTune(4);
    const QByteArray wave = soundfiles::wave(0.5);
    std::vector<std::pair<std::string, QByteArray>> files;
    const auto add = [&](const std::string& name, const QByteArray& bytes) { files.emplace_back(name, bytes); };
    const char* extensions[] = {".mid", ".wav", ".ogg", ".mp3"};

    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(below(4096), '\0');
        for (char& byte : bytes)
            byte = char(random());
        add("random" + std::to_string(i) + extensions[i % 4], bytes);
    }
    for (const auto& [kind, good] : {std::pair{"mid", midi}, {"wav", wave}}) {
        // The cut length is at most one less than the full size, so a cut file is never whole,
        // though it may be empty.
        for (int i = 0; i < 200; ++i)
            add(std::string("cut") + std::to_string(i) + "." + kind, good.left(below(int(good.size()))));
        for (int i = 0; i < 200; ++i) {
            QByteArray flipped = good;
            for (int flips = 1 + below(8); flips > 0; --flips) {
                // The bit is drawn before the place: that order fixes which files the seed makes.
                const int bit = 1 << below(8);
                char& byte = flipped[below(int(flipped.size()))];
                byte = char(byte ^ bit);
            }
            add(std::string("flipped") + std::to_string(i) + "." + kind, flipped);
        }
    }
    // Header fields that claim far more than the file holds, or nonsense.
    const auto patched = [](QByteArray bytes, int at, quint32 value, bool bigEndian, int size = 4) {
        // 0x7FFFFFFF becomes 7F FF FF FF in big-endian order, as MIDI headers use, and FF FF FF 7F
        // in little-endian order, as RIFF uses. With size 2 only the low 16 bits are written, here
        // FF FF.
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            bytes[at + i] = char((value >> shift) & 0xFF);
        }
        return bytes;
    };
    for (quint32 value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string v = std::to_string(value);
        add("mthd-length-" + v + ".mid", patched(midi, 4, value, true));
        add("mtrk-length-" + v + ".mid", patched(midi, 18, value, true));
        add("tracks-" + v + ".mid", patched(midi, 10, value, true, 2));
        add("division-" + v + ".mid", patched(midi, 12, value, true, 2));
        add("riff-size-" + v + ".wav", patched(wave, 4, value, false));
        add("fmt-size-" + v + ".wav", patched(wave, 16, value, false));
        add("channels-" + v + ".wav", patched(wave, 22, value, false, 2));
        add("rate-" + v + ".wav", patched(wave, 24, value, false));
        add("bits-" + v + ".wav", patched(wave, 34, value, false, 2));
        add("data-size-" + v + ".wav", patched(wave, 40, value, false));
    }
    for (const char* extension : extensions)
        add(std::string("empty") + extension, QByteArray());
    return files;
}

// Every bad file either plays or fails with the library's text; none crashes or hangs.
TEST(BadSoundFiles, EachPlaysOrFailsWithATextAndNoneHangs)
{
    // SDL reads this when its audio starts, so it must be set before the player is made.
    qputenv("SDL_AUDIODRIVER", "dummy");
    TempFolder folder;
    const auto player = makeSdlSoundPlayer();
    const auto files = badSoundFiles();
    // 200 random, 800 cut or flipped, 40 patched and 4 empty files make 1044.
    ASSERT_GE(files.size(), 1000u);
    int opened = 0;
    qint64 slowest = 0;
    std::string slowestName;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QByteArray path = folder.file(name.c_str());
        writeBytes(path, bytes);
        QElapsedTimer clock;
        clock.start();
        if (player->open(path)) {
            ++opened;
            player->play();
            QTest::qWait(2);
            player->close();
        } else {
            EXPECT_FALSE(player->errorText().isEmpty());
        }
        EXPECT_LT(clock.elapsed(), 5000) << "took " << clock.elapsed() << " ms";
        if (clock.elapsed() > slowest) {
            slowest = clock.elapsed();
            slowestName = name;
        }
    }
    std::printf("%zu bad files: %d opened and played, %zu failed with a text; slowest %s, %lld ms\n", files.size(),
                opened, files.size() - size_t(opened), slowestName.c_str(), static_cast<long long>(slowest));
}

} // namespace

} // namespace tunewick
