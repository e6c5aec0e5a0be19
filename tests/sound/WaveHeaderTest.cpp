/*
 * Checks the text waveHeaderProblem gives for byte arrays in memory: a refusal for zero channels
 * or a rate of 1 or 999 Hz, and an empty text otherwise. The wave cases derive from one good wave
 * by overwriting a field, cutting it or putting a chunk in front. Input that is empty or no wave
 * at all has to pass without a text too.
 */
#include "WaveHeader.h"

#include "SoundFiles.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

QString problemOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return waveHeaderProblem(buffer);
}

// Overwrites as many bytes as hex holds, so the length and the later offsets stay as they were.
// Values are little-endian: e7030000 at offset 24 is 0x3e7, a rate of 999 Hz.
QByteArray patched(QByteArray bytes, int at, const char* hex)
{
    const QByteArray value = QByteArray::fromHex(hex);
    return bytes.replace(at, value.size(), value);
}

// The format chunk behind a LIST chunk of odd size, padded as RIFF wants.
QByteArray withListFirst(const QByteArray& wave)
{
    // The first 12 bytes are RIFF, its size and WAVE. The chunk put in after them also takes 12
    // bytes, so its size field lies at offset 16, where chunkSizePastTheEnd patches it.
    return wave.left(12) + QByteArray("LIST") + QByteArray::fromHex("03000000") + "abc" + '\0' + wave.mid(12);
}

struct HeaderCase {
    const char* name;
    QByteArray bytes;
    const char* problem; // empty: nothing to refuse
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class WaveHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(WaveHeaders, AreRefusedOnlyWhenTheLibraryWouldNotSurviveThem)
{
    EXPECT_EQ(problemOf(GetParam().bytes), QString::fromUtf8(GetParam().problem));
}

const QByteArray kGood = soundfiles::wave(0.1);

INSTANTIATE_TEST_SUITE_P(
    Cases, WaveHeaders,
    testing::Values(
        HeaderCase{"good", kGood, ""},
        HeaderCase{"noChannels", patched(kGood, 22, "0000"), "Wave file has no channels"},
        HeaderCase{"oneHertz", patched(kGood, 24, "01000000"), "Wave file sample rate of 1 Hz is too low"},
        HeaderCase{"below1000", patched(kGood, 24, "e7030000"), "Wave file sample rate of 999 Hz is too low"},
        HeaderCase{"at1000", patched(kGood, 24, "e8030000"), ""},
        // No rate at all is the library's own error to give.
        HeaderCase{"zeroRate", patched(kGood, 24, "00000000"), ""},
        HeaderCase{"formatBehindAList", withListFirst(patched(kGood, 22, "0000")), "Wave file has no channels"},
        HeaderCase{"cutInTheFormat", kGood.left(26), ""}, HeaderCase{"notAWave", soundfiles::midi(1), ""},
        HeaderCase{"empty", QByteArray(), ""},
        HeaderCase{"chunkSizePastTheEnd", patched(withListFirst(kGood), 16, "ffffff7f"), ""}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
