// What a sound file that cannot be heard is called: the export speaks of exporting, the
// preview, which exports nothing, of playing.
#include "sound/SampleSource.h"

#include "sound/FluidSynth.h"
#include "tests/support/ErrorText.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tunewick {

namespace {

struct TextCase {
    const char* name;
    QByteArray bytes;
    bool midi; // needs the synthesizer
    const char* exportText;
    const char* previewText;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class SourceTexts : public testing::TestWithParam<TextCase> {};

// The same bytes are opened twice, first with the default use, which has to give the export's
// wording, then with SourceUse::Preview. Both openings must fail, each with its own text.
TEST_P(SourceTexts, SpeakOfWhatTheSoundIsOpenedFor)
{
    const TextCase& c = GetParam();
    // Rows marked midi are skipped where no soundfont is installed; the others need no synthesizer
    // and still run.
    if (c.midi && findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    // The folder has to exist before the write, since the relative name "in" must land in it.
    const TempFolder folder;
    writeBytes("in", c.bytes);
    EXPECT_EQ(errorOf([] { openSampleSource("in"); }), c.exportText);
    EXPECT_EQ(errorOf([] { openSampleSource("in", SourceUse::Preview); }), c.previewText);
}

// Each name ends a test's name, so it must be unique and made of letters and digits. The cut wave
// keeps 30 bytes, fewer than the 44 a PCM wave needs before its first sample. The RIFF form is
// given its length of 12, as a plain C string would end at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, SourceTexts,
    testing::Values(
        // Two seconds that set an instrument and a volume, and strike no note.
        TextCase{"MidiWithoutNotes",
                 QByteArray::fromHex("4D546864000000060000000100604D54726B0000001000C01300B0077F8300B0074000FF2F00"),
                 true, "in has no sound to export", "in has no notes to play"},
        TextCase{"MidiHeaderCut", QByteArray::fromHex("4D546864000000060000"), true,
                 "Cannot export in: its MIDI header is cut short", "Cannot play in: its MIDI header is cut short"},
        TextCase{"Text", "<html>not a sound</html>\r\n", false,
                 "Cannot export in: it is neither a MIDI file nor a sound file Tunewick can read",
                 "Cannot play in: it is neither a MIDI file nor a sound file Tunewick can read"},
        TextCase{"CutWave", soundfiles::wave(1).left(30), false,
                 "Cannot export in: it is damaged, or a kind of sound file Tunewick cannot read",
                 "Cannot play in: it is damaged, or a kind of sound file Tunewick cannot read"},
        TextCase{"RiffMidiWithoutData", QByteArray("RIFF\4\0\0\0RMID", 12), true,
                 "Cannot export in: its RIFF MIDI form holds no MIDI data",
                 "Cannot play in: its RIFF MIDI form holds no MIDI data"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
