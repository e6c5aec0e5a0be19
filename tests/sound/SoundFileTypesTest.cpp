#include "sound/SoundFileTypes.h"

#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

namespace tunewick {

namespace {

QByteArray rmid(const QByteArray& smf, const QByteArray& before = {})
{
    QByteArray body = "RMID" + before + "data";
    const quint32 size = quint32(smf.size());
    for (int i = 0; i < 4; ++i)
        body += char((size >> (8 * i)) & 0xFF);
    body += smf;
    QByteArray file = "RIFF";
    const quint32 total = quint32(body.size());
    for (int i = 0; i < 4; ++i)
        file += char((total >> (8 * i)) & 0xFF);
    return file + body;
}

TEST(MidiFiles, AreKnownByTheirContentBareOrWrapped)
{
    const QByteArray smf = soundfiles::midi(1);
    EXPECT_TRUE(isMidiHeader(smf));
    EXPECT_TRUE(isMidiHeader(rmid(smf)));
    EXPECT_FALSE(isMidiHeader(soundfiles::wave(0.1)));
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
    EXPECT_EQ(standardMidiFileOf(rmid(smf).left(30)), smf.left(10)) << "a cut file gives what it holds";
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

TEST(SoundFileExtensions, CoverMidiWaveAndTheCompressedFormats)
{
    const QStringList extensions = soundFileExtensions();
    for (const char* extension : {"mid", "midi", "kar", "rmi", "wav", "ogg", "oga", "opus", "mp3", "flac"})
        EXPECT_TRUE(extensions.contains(QString::fromLatin1(extension))) << extension;
    for (const QString& extension : extensions)
        EXPECT_EQ(extension, extension.toLower());
}

} // namespace

} // namespace tunewick
