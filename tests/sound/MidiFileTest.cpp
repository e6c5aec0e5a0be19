#include "sound/MidiFile.h"
#include "sound/MidiSynth.h"
#include "sound/SoundTail.h"
#include "tests/support/SoundFiles.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

namespace tunewick {

namespace {

// At 96 ticks a quarter and the default 120 beats a minute, 192 ticks are a second.
constexpr qint64 kTicksPerSecond = 192;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray bigEndian32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray length(qint64 value)
{
    QByteArray out(1, char(value & 0x7F));
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

QByteArray header(int format, int tracks, const char* division = "0060")
{
    return hex("4D54686400000006") + char(0) + char(format) + char(tracks >> 8) + char(tracks) + hex(division);
}

// A chunk with its length as the data's, or as given.
QByteArray chunk(const char* id, const QByteArray& data, qint64 statedLength = -1)
{
    return QByteArray(id) + bigEndian32(quint32(statedLength < 0 ? data.size() : statedLength)) + data;
}

QByteArray track(const QByteArray& events, qint64 statedLength = -1)
{
    return chunk("MTrk", events, statedLength);
}

// A piano note struck at once and held for the ticks given, on the channel given.
QByteArray note(qint64 ticks, int channel = 0, int key = 60)
{
    return QByteArray(1, '\0') + char(0x90 | channel) + char(key) + char(100) + length(ticks) + char(0x80 | channel)
        + char(key) + char(64);
}

const QByteArray kEnd = hex("00FF2F00");

QByteArray riff(const QByteArray& midi)
{
    char size[4];
    qToLittleEndian(quint32(midi.size()), size);
    return "RIFF" + QByteArray(4, '\0') + "RMID" + "data" + QByteArray(size, 4) + midi;
}

// Bytes after a valid header that FluidSynth played without end (as silence, 0 % for ever).
const QByteArray kGarbageAfterHeader
    = hex("4d546864000000060000000100604d54726b000000908159f07d872116da855fd41112485a99aa15392b92b3a0"
          "51702d53b3a6d96a217246cf5fc7e175b4e8695931ca1939c2278f17f6627e6c8e1e172dc79c387f67d853398a"
          "631d1d29fffad66ffc2bb1bc55b51b758910df923b951ce589a5072b2c9866d4546cc892412a85a3a11779dfad"
          "a07f810203afb540bd58e564b7bcc4e52f8e1791672c4626109ca6b0754884");

// As many tracks as asked, each a note of its own a little after the one before, on the
// channels in turn: the last is struck at the tick of the count, times five.
QByteArray manyTracks(int count)
{
    QByteArray file = header(1, count);
    for (int i = 0; i < count; ++i)
        file += track(length(qint64{5} * i) + char(0x90 | (i % 16)) + char(60 + i % 12) + char(100) + length(20)
                      + char(0x80 | (i % 16)) + char(60 + i % 12) + char(64) + kEnd);
    return file;
}

struct ReadCase {
    const char* name;
    QByteArray file;
    qint64 notes;
    double seconds;
    bool damaged;
};

// What sequencers of every era wrote, and what damage does: each plays its notes to its time.
const ReadCase kReadCases[] = {
    {"FormatZero", header(0, 1) + track(note(kTicksPerSecond) + kEnd), 1, 1.0, false},
    // As a well-known sequencer saved it, with running status across text events of no
    // length: FluidSynth played the whole file as silence.
    {"AsASequencerSavedIt",
     header(1, 4) + track(hex("00FF5103") + hex("07A120") + hex("00FF0207") + "(c) you" + kEnd)
         + track(hex("00FF0100") + note(kTicksPerSecond) + kEnd)
         + track(hex("00FF0100") + note(2 * kTicksPerSecond, 1) + hex("00FF0100") + kEnd)
         + track(hex("00FF0100") + hex("00923C64") + hex("00FF0100") + hex("004064") + length(kTicksPerSecond / 2)
                 + hex("3C00") + hex("00FF0100") + hex("004000") + kEnd),
     4, 2.0, false},
    {"RunningStatus",
     header(0, 1) + track(hex("00903C64004064004364") + length(kTicksPerSecond) + hex("3C00004000004300") + kEnd), 3,
     1.0, false},
    // Running status goes on across a meta event, as forgiving players take it.
    {"RunningStatusAcrossMeta",
     header(0, 1)
         + track(hex("00903C64") + hex("00FF010161") + hex("004064") + length(kTicksPerSecond) + hex("3C00")
                 + hex("004000") + kEnd),
     2, 1.0, false},
    {"MissingEndOfTrack", header(1, 2) + track(note(kTicksPerSecond)) + track(note(2 * kTicksPerSecond, 1) + kEnd), 2,
     2.0, false},
    {"EndOfTrackInTheLastTrackMissing",
     header(1, 2) + track(note(kTicksPerSecond) + kEnd) + track(note(2 * kTicksPerSecond, 1)), 2, 2.0, false},
    {"TrackLengthTooShort", header(0, 1) + track(note(kTicksPerSecond * 3 / 2) + kEnd, 4), 1, 1.5, false},
    {"TrackLengthTooLongAtTheEnd", header(0, 1) + track(note(kTicksPerSecond * 3 / 2) + kEnd, 200), 1, 1.5, false},
    {"TrackLengthRunningIntoTheNextTrack",
     header(1, 2) + track(note(kTicksPerSecond) + kEnd, 40) + track(note(2 * kTicksPerSecond, 1) + kEnd), 2, 2.0,
     false},
    {"TrailingGarbage", header(0, 1) + track(note(kTicksPerSecond) + kEnd) + hex("00FF13A8612F9DB7A23862C7DFDE0E6E"), 1,
     1.0, false},
    {"UnknownChunks", header(1, 1) + chunk("XFIH", "abcd") + track(note(kTicksPerSecond) + kEnd) + chunk("XFKM", "z"),
     1, 1.0, false},
    {"HeaderLongerThanSix", hex("4D54686400000008000000010060ABCD") + track(note(kTicksPerSecond) + kEnd), 1, 1.0,
     false},
    {"UnknownMetaEvents",
     header(0, 1)
         + track(hex("00FF7F03001122") + hex("00FF2101") + hex("00") + hex("00FF6000") + note(kTicksPerSecond) + kEnd),
     1, 1.0, false},
    {"SysExWholeSplitAndEscaped",
     header(0, 1)
         + track(hex("00F0057E7F0901F7") + hex("00F00343100C") + hex("00F703017F00") + hex("00F70200F7")
                 + hex("00F701F8") + note(kTicksPerSecond) + kEnd),
     1, 1.0, false},
    {"FormatTwoPlaysItsTracksInTurn",
     header(2, 2) + track(note(kTicksPerSecond) + kEnd) + track(note(kTicksPerSecond, 1, 64) + kEnd), 2, 2.0, false},
    {"TempoChange", header(1, 2) + track(hex("00FF51030F4240") + kEnd) + track(note(qint64{2} * 96) + kEnd), 1, 2.0,
     false},
    // 25 frames of 40 ticks: 1000 ticks a second, whatever the tempo events say.
    {"SmpteTime", header(0, 1, "E728") + track(hex("00FF510307A120") + note(1500) + kEnd), 1, 1.5, false},
    {"RiffWrapped", riff(header(0, 1) + track(note(kTicksPerSecond) + kEnd)), 1, 1.0, false},
    {"EndsInsideAnEvent", header(0, 1) + track(note(kTicksPerSecond) + hex("00903E")), 1, 1.0, true},
    {"BytesThatAreNoEvent", header(0, 1) + track(note(kTicksPerSecond) + hex("8F7FF4") + note(kTicksPerSecond) + kEnd),
     1, 1.0, true},
    {"DataWithoutStatus", header(0, 1) + track(hex("003C64") + note(kTicksPerSecond) + kEnd), 0, 0.0, true},
    // As a notation program wrote them: a volume of 0xFF, velocities of 0xCC and 0x80.
    {"DataBytesWithTheHighBitSet",
     header(0, 1)
         + track(hex("00B007FF") + hex("00903ECC") + hex("00904080") + length(kTicksPerSecond) + hex("803ECC")
                 + hex("00804080") + kEnd),
     2, 1.0, false},
    // One data byte each: a second would take the next event's time.
    {"ProgramChangeAndChannelPressure",
     header(0, 1) + track(hex("00C013") + hex("00D040") + hex("00D07F") + note(kTicksPerSecond) + kEnd), 1, 1.0, false},
    {"HeaderLengthClaimingMore", hex("4D546864000010000000000100") + hex("60") + track(note(kTicksPerSecond) + kEnd), 1,
     1.0, false},
    // FluidSynth and TiMidity play as many tracks as the header says...
    {"TracksBeyondTheHeadersCount",
     header(1, 1) + track(note(kTicksPerSecond) + kEnd) + track(note(3 * kTicksPerSecond, 1) + kEnd), 1, 1.0, false},
    // ...and all there are when it says more.
    {"FewerTracksThanTheHeaderSays",
     header(1, 3) + track(note(kTicksPerSecond) + kEnd) + track(note(2 * kTicksPerSecond, 1) + kEnd), 2, 2.0, false},
    // A file copied onto its own end, as a game's chart is: played once, not twice in unison.
    {"ASecondHeaderEndsTheFile",
     header(0, 0) + track(note(kTicksPerSecond) + kEnd) + header(0, 0) + track(note(kTicksPerSecond) + kEnd), 1, 1.0,
     false},
    // FluidSynth renders 1.5 ms of a file of 380 tracks, and nothing of one of 128.
    {"Tracks128", manyTracks(128), 128, (5.0 * 127 + 20) / kTicksPerSecond, false},
    {"Tracks380", manyTracks(380), 380, (5.0 * 379 + 20) / kTicksPerSecond, false},
};

void PrintTo(const ReadCase& sample, std::ostream* out)
{
    *out << sample.name;
}

class MidiReading : public testing::TestWithParam<ReadCase> {};

TEST_P(MidiReading, FindsTheNotesAndTheirTime)
{
    const ReadCase& sample = GetParam();
    const MidiMusic music = readMidiFile(sample.file);
    EXPECT_EQ(music.refusal, QByteArray());
    EXPECT_EQ(music.notes, sample.notes);
    EXPECT_NEAR(music.seconds, sample.seconds, 1e-9);
    EXPECT_EQ(music.damaged, sample.damaged);
    // The clean file is whole, and reads as the same music.
    const MidiMusic clean = readMidiFile(music.standardMidiFile);
    EXPECT_FALSE(clean.damaged);
    EXPECT_EQ(clean.notes, music.notes);
    EXPECT_NEAR(clean.seconds, music.seconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiReading, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    QByteArray file;
    const char* refusal;
};

void PrintTo(const RefusedCase& sample, std::ostream* out)
{
    *out << sample.name;
}

class MidiRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(MidiRefusal, SaysWhy)
{
    const MidiMusic music = readMidiFile(GetParam().file);
    EXPECT_EQ(music.refusal, GetParam().refusal);
    EXPECT_TRUE(music.standardMidiFile.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MidiRefusal,
    testing::Values(
        RefusedCase{"CutHeader", hex("4D546864000000060001"), "its MIDI header is cut short"},
        RefusedCase{"HeaderLengthUnderSix", hex("4D54686400000004000100010060"), "its MIDI header is cut short"},
        RefusedCase{"NoDivision", header(0, 1, "0000") + track(note(10) + kEnd),
                    "its MIDI header gives no time division"},
        RefusedCase{"NoSuchFrameRate", header(0, 1, "E028") + track(note(10) + kEnd),
                    "its MIDI header gives a time division that does not exist"},
        RefusedCase{"RiffWithoutData", QByteArray("RIFF\4\0\0\0RMID", 12), "its RIFF MIDI form holds no MIDI data"},
        // A rest of 0x0FFFFFFF ticks of a quarter note each: over four years.
        RefusedCase{"DaysOfRest", header(0, 1, "0001") + track(note(0x0FFFFFFF) + kEnd),
                    "its MIDI events are timed beyond what can be played"}),
    [](const auto& info) { return std::string(info.param.name); });

// Its bytes read as note-offs, and one SysEx message, over the best part of an hour.
TEST(MidiReadingDamage, GarbageAfterTheHeaderReadsAsTheNothingItHolds)
{
    const MidiMusic music = readMidiFile(kGarbageAfterHeader);
    EXPECT_EQ(music.refusal, QByteArray());
    EXPECT_EQ(music.notes, 0);
    EXPECT_EQ(music.lastNoteSeconds, 0.0);
}

// The clean file has what the note-ons meant: struck at full strength, none turned into a
// note-off (0x80 masked would be a velocity of none).
TEST(MidiReadingHighBit, ADataByteReadsAsTheMostItCanSay)
{
    const auto sample = std::find_if(std::begin(kReadCases), std::end(kReadCases), [](const ReadCase& c) {
        return std::string_view(c.name) == "DataBytesWithTheHighBitSet";
    });
    ASSERT_NE(sample, std::end(kReadCases));
    const QByteArray& clean = readMidiFile(sample->file).standardMidiFile;
    for (const char* event : {"00B0077F", "00903E7F", "0090407F", "803E7F", "0080407F"})
        EXPECT_TRUE(clean.contains(hex(event))) << event;
}

// Every packet of a split message reaches the synthesizer, in one message; an escape none.
TEST(MidiReadingSysEx, ASplitMessageArrivesWhole)
{
    const MidiMusic music = readMidiFile(header(0, 1)
                                         + track(hex("00F0057E7F0901F7") + hex("00F00343100C") + hex("00F703017F00")
                                                 + hex("00F70200F7") + hex("00F701F8") + note(kTicksPerSecond) + kEnd));
    const QByteArray& clean = music.standardMidiFile;
    EXPECT_TRUE(clean.contains(hex("00F0057E7F0901F7")));
    EXPECT_TRUE(clean.contains(hex("00F00843100C017F0000F7")));
    EXPECT_EQ(clean.count(hex("F0")), 2) << clean.toHex().constData();
    EXPECT_FALSE(clean.contains(hex("F8")));
}

// The tracks reach FluidSynth as one, whatever their number.
TEST(MidiReadingTracks, TheCleanFileHasOneTrack)
{
    for (const int count : {1, 127, 128, 129, 380, 1000}) {
        const MidiMusic music = readMidiFile(manyTracks(count));
        ASSERT_EQ(music.refusal, QByteArray()) << count;
        EXPECT_EQ(music.notes, count);
        EXPECT_EQ(music.standardMidiFile.mid(8, 4), hex("00000001")) << "format 0, one track";
        EXPECT_EQ(music.standardMidiFile.count("MTrk"), 1);
        // In time order: the last event is the last track's note-off, five ticks after the one
        // before it.
        EXPECT_TRUE(music.standardMidiFile.endsWith(hex(count == 1 ? "14" : "05") + char(0x80 | ((count - 1) % 16))
                                                    + char(60 + (count - 1) % 12) + char(64) + kEnd));
    }
}

// Damage is bounded by what it holds, not by how many tracks carry it.
TEST(MidiReadingTracks, MoreEventsThanArePlayedAreRefused)
{
    // A note struck, then struck again in running status.
    const auto file = [](qint64 events) {
        QByteArray notes = hex("00903C64");
        notes.reserve(3 * events + 4);
        for (qint64 i = 1; i < events; ++i)
            notes += hex("003C64");
        return header(0, 1) + track(notes + kEnd);
    };
    EXPECT_EQ(readMidiFile(file(kMaxMidiEvents)).notes, kMaxMidiEvents);
    const MidiMusic over = readMidiFile(file(kMaxMidiEvents + 1));
    EXPECT_EQ(over.refusal, "it holds more MIDI events than can be played");
    EXPECT_TRUE(over.standardMidiFile.isEmpty());
}

// A rest longer than a four-byte delta time holds is carried in the clean file.
TEST(MidiReadingDamage, ALongRestKeepsItsLength)
{
    // Two rests of 0x0FFFFFFF ticks around a text event, which the clean file drops, at a tempo
    // of a microsecond a quarter note.
    const QByteArray file = header(0, 1, "7FFF")
        + track(hex("00FF5103000001") + hex("00903C64") + hex("FFFFFF7FFF010161") + hex("FFFFFF7F803C00") + kEnd);
    const MidiMusic music = readMidiFile(file);
    ASSERT_EQ(music.refusal, QByteArray());
    EXPECT_EQ(music.lastTick, 2 * qint64(0x0FFFFFFF));
    const MidiMusic clean = readMidiFile(music.standardMidiFile);
    EXPECT_EQ(clean.lastTick, music.lastTick);
    EXPECT_NEAR(clean.seconds, music.seconds, 1e-6);
}

class MidiRendering : public testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override
    {
        if (findSoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI soundfont installed";
    }
};

// FluidSynth plays every one of them to the time our reading gives, and no longer than the
// tail after it.
TEST_P(MidiRendering, SoundsToItsTimeAndEndsAfterIt)
{
    const ReadCase& sample = GetParam();
    if (sample.notes == 0)
        GTEST_SKIP() << "nothing to hear";
    const MidiSynth synth;
    MidiSong song(synth, sample.file);
    ASSERT_TRUE(song.start());
    constexpr std::size_t kFrames = 512;
    std::vector<float> block(2 * kFrames);
    qint64 frames = 0;
    qint64 lastLoud = -1;
    while (song.render(block.data(), int(kFrames)) && frames < qint64(60 * kSynthSampleRate)) {
        for (std::size_t i = 0; i < kFrames; ++i)
            if (std::fabs(block[2 * i]) >= kTailSilentPeak || std::fabs(block[2 * i + 1]) >= kTailSilentPeak)
                lastLoud = frames + qint64(i);
        frames += qint64(kFrames);
    }
    const double heard = double(lastLoud) / kSynthSampleRate;
    const double length = double(frames) / kSynthSampleRate;
    EXPECT_GT(heard, sample.seconds - 0.15);
    // Two seconds after the last event at most, and a block's rounding.
    EXPECT_LE(length, sample.seconds + 2.0 + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiRendering, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A piano's notes of a sixteenth each, one after the other: 2 KB of them last 15.6 seconds.
QByteArray tune(int notes = 250)
{
    QByteArray events;
    for (int i = 0; i < notes; ++i)
        events += note(12, 0, 48 + i % 24);
    return events;
}

constexpr qint64 kThreeHours = qint64{3} * 3600 * kTicksPerSecond;

struct EndCase {
    const char* name;
    QByteArray file;
    double firstSound; // when the first note is struck
    double lastNote;   // when the last note ends
};

void PrintTo(const EndCase& sample, std::ostream* out)
{
    *out << sample.name;
}

class MidiEnd : public testing::TestWithParam<EndCase> {
protected:
    void SetUp() override
    {
        if (findSoundFont().isEmpty())
            GTEST_SKIP() << "no General MIDI soundfont installed";
    }
};

// Silence is played where the music has it, before and between its notes; after its last
// sound, for no longer than a tail lasts, however late the file's last event.
TEST_P(MidiEnd, ComesAfterTheLastSoundNotTheLastEvent)
{
    const EndCase& sample = GetParam();
    const MidiSynth synth;
    MidiSong song(synth, sample.file);
    ASSERT_TRUE(song.start());
    constexpr std::size_t kFrames = 1024;
    std::vector<float> block(2 * kFrames);
    qint64 frames = 0;
    qint64 firstLoud = -1;
    qint64 lastLoud = -1;
    // A minute at most: rendering the hours would take minutes.
    while (frames < qint64(60 * kSynthSampleRate) && song.render(block.data(), int(kFrames))) {
        for (std::size_t i = 0; i < kFrames; ++i) {
            if (std::fabs(block[2 * i]) >= kTailSilentPeak || std::fabs(block[2 * i + 1]) >= kTailSilentPeak) {
                lastLoud = frames + qint64(i);
                if (firstLoud < 0)
                    firstLoud = lastLoud;
            }
        }
        frames += qint64(kFrames);
    }
    ASSERT_GE(firstLoud, 0);
    EXPECT_NEAR(double(firstLoud) / kSynthSampleRate, sample.firstSound, 0.05);
    EXPECT_GT(double(lastLoud) / kSynthSampleRate, sample.lastNote - 0.05);
    EXPECT_FALSE(song.render(block.data(), int(kFrames))) << "ended within the minute";
    // A block's rounding after the tail's longest.
    EXPECT_LE(double(frames - lastLoud) / kSynthSampleRate, kTailMaxSeconds + 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MidiEnd,
    testing::Values(
        // As a damaged file of 2 KB had it: a controller three hours after its music.
        EndCase{"AnEventHoursAfterTheMusic", header(0, 1) + track(tune() + length(kThreeHours) + hex("B00764") + kEnd),
                0, 250 * 12.0 / 192},
        EndCase{"TheEndOfTrackHoursAfterTheMusic", header(0, 1) + track(tune() + length(kThreeHours) + hex("FF2F00")),
                0, 250 * 12.0 / 192},
        EndCase{"ALeadingRest", header(0, 1) + track(length(5 * kTicksPerSecond) + tune(16).mid(1) + kEnd), 5.0, 6.0},
        EndCase{"ARestBetweenNotes",
                header(1, 2) + track(tune(16) + length(2 * kTicksPerSecond) + hex("B00740") + kEnd)
                    + track(length(5 * kTicksPerSecond) + tune(16).mid(1) + kEnd),
                0, 6.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
