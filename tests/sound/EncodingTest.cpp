// The encoder settings an export really wrote, read from the file's own headers: what a page
// fetches depends on them, and libsndfile silently keeps its defaults for a command it ignores.
#include "sound/WebAudio.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

QByteArray exported(const char* output, WebAudioFormat format)
{
    writeBytes("tune.mid", soundfiles::midiTune(3));
    exportWebAudio(planWebAudioExport(FilePath("tune.mid"), FilePath(output), format), {});
    return readBytes(output);
}

TEST(Mp3Encoding, IsLamesVariableRateDashV5)
{
    const TempFolder folder;
    const QByteArray mp3 = exported("tune.mp3", WebAudioFormat::Mp3);
    // The first frame carries the rate header: "Xing" for a variable rate, "Info" for a constant one.
    const qsizetype xing = mp3.left(4096).indexOf("Xing");
    ASSERT_GE(xing, 0) << "no variable-rate header; constant rate has " << mp3.left(4096).indexOf("Info");
    const auto flags = qFromBigEndian<quint32>(mp3.constData() + xing + 4);
    ASSERT_TRUE(flags & 8) << "the header has no quality field";
    qsizetype field = xing + 8;
    field += (flags & 1) ? 4 : 0;   // frames
    field += (flags & 2) ? 4 : 0;   // bytes
    field += (flags & 4) ? 100 : 0; // table of contents
    // LAME writes 100 - 10 * V - q there.
    const auto quality = qFromBigEndian<quint32>(mp3.constData() + field);
    EXPECT_EQ((100 - quality) / 10, 5U) << quality;
    const qsizetype lame = mp3.indexOf("LAME", field);
    ASSERT_GT(lame, 0);
    const int method = mp3[lame + 9] & 0x0F;
    EXPECT_TRUE(method == 3 || method == 4) << "LAME's rate method is " << method << ", not a variable one";
}

TEST(OggEncoding, IsVorbisQuality4)
{
    const TempFolder folder;
    const QByteArray ogg = exported("tune.ogg", WebAudioFormat::OggVorbis);
    const qsizetype header = ogg.indexOf("\x01vorbis");
    ASSERT_GE(header, 0);
    const char* fields = ogg.constData() + header + 7;
    EXPECT_EQ(qFromLittleEndian<quint32>(fields + 5), 44100U);
    // Quality 4 at 44.1 kHz stereo is nominally 128 kbit/s; quality 5, the old setting, 160.
    EXPECT_EQ(qFromLittleEndian<qint32>(fields + 13), 128000);
    EXPECT_EQ(qFromLittleEndian<qint32>(fields + 9), 0) << "an upper bound means managed bitrate";
}

} // namespace

} // namespace tunewick
