/*
 * Checks that MIDI data is recognised by content and that the listed extensions name sounds the
 * player can make heard. The MIDI tests pass bytes built in memory to the header check, the
 * unwrapping and the size-limit text. The parameterized test writes a file for each listed
 * extension, plays it through SDL into a capture file, then measures that capture for loudness and
 * length. Its fixture sets SDL's environment first, because the player made in the test body
 * depends on it.
 */
#include "sound/SoundFileTypes.h"

#include "sound/FluidSynth.h"
#include "sound/SoundPlayer.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tunewick {

namespace {

using soundfiles::rmid;

TEST(MidiFiles, AreKnownByTheirContentBareOrWrapped)
{
    const QByteArray smf = soundfiles::midi(1);
    EXPECT_TRUE(isMidiHeader(smf));
    EXPECT_TRUE(isMidiHeader(rmid(smf)));
    EXPECT_FALSE(isMidiHeader(soundfiles::wave(0.1)));
    // Four bytes end before any form type or MIDI chunk, so the check has to cope with a header
    // that stops early.
    EXPECT_FALSE(isMidiHeader("RIFF"));
    EXPECT_FALSE(isMidiHeader(QByteArray()));
}

TEST(MidiFiles, TheStandardFileIsTakenOutOfItsWrapper)
{
    const QByteArray smf = soundfiles::midi(1);
    EXPECT_EQ(standardMidiFileOf(smf), smf);
    EXPECT_EQ(standardMidiFileOf(rmid(smf)), smf);
    // Another chunk of odd size first, padded to an even one.
    EXPECT_EQ(standardMidiFileOf(rmid(smf, QByteArray("INFO") + QByteArray::fromHex("03000000") + "abc" + '\0')), smf);
    // The first 30 bytes hold 12 of RIFF header and form type and 8 of chunk header, which leaves
    // 10 of the MIDI file itself.
    EXPECT_EQ(standardMidiFileOf(rmid(smf).left(30)), smf.left(10)) << "a cut file gives what it holds";
    // Cut at 12 bytes, the wrapper ends before its first chunk, so there is nothing to take out.
    EXPECT_TRUE(standardMidiFileOf(rmid(smf).left(12)).isEmpty());
}

// In bytes: one byte over the limit read "16.0 MiB, where MIDI files are at most 16 MiB".
TEST(MidiFiles, TheTooLargeTextNamesTheFileAndSaysHowLargeAndTheLimit)
{
    EXPECT_EQ(midiTooLargeText("a/song.mid", kMaxMidiBytes + 1),
              "a/song.mid is too large for a MIDI file: 16,777,217 bytes, where Tunewick reads at most 16 MiB "
              "(16,777,216 bytes)");
    EXPECT_EQ(midiTooLargeText("b.mid", qint64{17} << 20),
              "b.mid is too large for a MIDI file: 17,825,792 bytes, where Tunewick reads at most 16 MiB "
              "(16,777,216 bytes)");
}

// From the first to the last 16-bit stereo sample that is more than faintly heard.
double soundingSeconds(const QByteArray& capture16)
{
    // Byte offsets, not sample numbers; -1 means that nothing loud enough has been met yet.
    qsizetype first = -1;
    qsizetype last = -1;
    // Steps over single 16-bit values, so either channel can count; a lone byte at the end is left
    // out.
    for (qsizetype at = 0; at + 2 <= capture16.size(); at += 2)
        if (std::abs(qFromLittleEndian<qint16>(capture16.constData() + at)) > 64) {
            if (first < 0)
                first = at;
            last = at;
        }
    // One second is 44100 frames of 4 bytes, so offsets 0 and 88200 give 0.5. Quiet stretches
    // between the two ends count as sounding.
    return first < 0 ? 0 : double(last - first) / (44100.0 * 4);
}

// Every extension the program lists is one its player plays: a file of that kind, written here,
// is heard through SDL's disk driver. An extension the test files have no file for fails.
class ListedExtension : public testing::TestWithParam<std::string> {
protected:
    ListedExtension()
    {
        // The folder member is constructed before this body runs, so its path is ready here.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", folder.file("capture.raw"));
    }

    TempFolder folder;
};

TEST_P(ListedExtension, IsAKindOfFileThePlayerPlaysAloud)
{
    const std::string& extension = GetParam();
    const auto& formats = soundfiles::playedFormats();
    const auto format = std::ranges::find_if(
        formats, [&](const soundfiles::SoundFormat& played) { return extension == played.extension; });
    // Must be an ASSERT: the iterator is dereferenced on the next line.
    ASSERT_TRUE(format != formats.end()) << "no file known to play for ." << extension;
    const QByteArray bytes = format->file();
    ASSERT_FALSE(bytes.isEmpty());
    if (isMidiHeader(bytes) && findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";

    const QByteArray path = folder.file("sound.") + QByteArray::fromStdString(extension);
    writeBytes(path, bytes);
    std::unique_ptr<SoundPlayer> player = makeSdlSoundPlayer();
    int finished = 0;
    player->setFinishedHandler([&] { ++finished; });
    ASSERT_TRUE(player->open(FilePath(path))) << format->kind << ": " << player->errorText().toStdString();
    player->play();
    // Events are processed while waiting, for up to 10 seconds; the capture is read only after the
    // finish was reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 10000)) << format->kind;
    EXPECT_TRUE(player->errorText().isEmpty()) << player->errorText().toStdString();
    const QByteArray heard = soundfiles::capture16(readBytes(folder.file("capture.raw")));
    EXPECT_GT(soundfiles::level(heard).peak, 400) << format->kind;
    // Asks for 0.3 of the 0.5 seconds, which leaves room for a faint start or end.
    EXPECT_GE(soundingSeconds(heard), 0.3) << format->kind << " holds half a second of sound";
}

std::vector<std::string> listedExtensions()
{
    std::vector<std::string> extensions;
    for (const QString& extension : soundFileExtensions())
        extensions.push_back(extension.toStdString());
    return extensions;
}

// Runs while gtest registers its tests, before any fixture exists. Each extension becomes a test
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SoundFileExtensions, ListedExtension, testing::ValuesIn(listedExtensions()),
                         [](const auto& info) { return info.param; });

} // namespace

} // namespace tunewick
