/*
 * Pins down the text rules of PreferenceLines: the built-in text, reading and replacing a line by
 * its index, and what loading does to breaks, NUL bytes and short texts. Three tables of named
 * cases each feed one parameterised test. The texts pass through linesFrom and thus a real load,
 * so the load rules apply to the read and write cases too. The write cases start with at least six
 * lines for that reason, as shorter texts would be completed before the write.
 */
#include "core/PreferenceLines.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using tunewick::PreferenceLines;

namespace {

// Loads bytes as a preference file would be loaded.
PreferenceLines linesFrom(const QByteArray& bytes)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), bytes);
    PreferenceLines lines;
    lines.load(folder.file("twpref.dat"));
    return lines;
}

TEST(PreferenceLines, BuiltInTextIsSixCrLfLines)
{
    // The first line is empty and the sixth ends with a break, so the text has six breaks.
    EXPECT_EQ(PreferenceLines().text(),
              "\r\n1\r\nhttps://pellmoor.example/sounds/midi/\r\n1\r\n\\sounds\\midi\\\r\n1\r\n");
    EXPECT_EQ(PreferenceLines().readLine(4), "\\sounds\\midi\\");
}

struct ReadCase {
    // Also becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits or underscores.
    const char* name;
    QByteArray text;
    // May lie outside the text on either side; a negative or too large index reads as empty.
    int index;
    QByteArray expected;

    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name instead
    // of a dump of the struct's bytes.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadLineTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadLineTest, ReadsTheCharactersBetweenBreaks)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(linesFrom(c.text).readLine(c.index), c.expected);
}

// The two long cases mark the limit from both sides: 4096 bytes come back whole, while 5000 are
// cut to the first 4096. Loading completes "a" to six lines, but index 9 is still beyond the end.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadLineTest,
    testing::Values(ReadCase{"FirstLine", "a\r\nb\r\n", 0, "a"}, ReadCase{"MiddleLine", "a\r\nb\r\nc", 1, "b"},
                    ReadCase{"LastLineWithoutBreak", "a\r\nb\r\nc", 2, "c"},
                    ReadCase{"MissingLineReadsEmpty", "a\r\n", 9, ""},
                    ReadCase{"NegativeIndexReadsEmpty", "a\r\n", -1, ""},
                    ReadCase{"SpacesAreKept", "\r\n 1 \r\n", 1, " 1 "},
                    ReadCase{"LongLineIsCut", "\r\n" + QByteArray(5000, 'x'), 1, QByteArray(4096, 'x')},
                    ReadCase{"ExactlyMaxLengthIsWhole", QByteArray(4096, 'y'), 0, QByteArray(4096, 'y')}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Here loaded is the file's content before the write, and expected is the whole text after it, so
// a change to a neighbouring line would show.
struct WriteCase {
    const char* name;
    QByteArray loaded;
    int index;
    QByteArray value;
    QByteArray expected;

    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class WriteLineTest : public testing::TestWithParam<WriteCase> {};

// Only the characters between the breaks are replaced, so neither the number of lines nor the
// ending of the last one changes.
TEST_P(WriteLineTest, ReplacesTheLineAndKeepsItsBreak)
{
    const WriteCase& c = GetParam();
    PreferenceLines lines = linesFrom(c.loaded);
    lines.writeLine(c.index, c.value);
    EXPECT_EQ(lines.text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WriteLineTest,
    testing::Values(
        WriteCase{"MiddleLine", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", 2, "XYZ", "a\r\nb\r\nXYZ\r\nd\r\ne\r\nf\r\n"},
        WriteCase{"ToEmpty", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", 0, "", "\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
        WriteCase{"LastLineWithoutBreak", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6", 6, "x", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\nx"},
        WriteCase{"EmptyLastLineGetsNoBreak", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", 6, "x",
                  "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\nx"},
        WriteCase{"MissingLineIsNotAdded", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", 8, "x", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"},
        WriteCase{"LongValueIsStoredWhole", "\r\n\r\n\r\n\r\n\r\n\r\n", 2, QByteArray(5000, 'v'),
                  "\r\n\r\n" + QByteArray(5000, 'v') + "\r\n\r\n\r\n\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// No load comes first, so the built-in text itself must accept changes, and the second write must
// keep the first.
TEST(PreferenceLines, WritesToTheBuiltInLinesLand)
{
    PreferenceLines lines;
    lines.writeLine(1, "0");
    lines.writeLine(5, "2");
    EXPECT_EQ(lines.text(), "\r\n0\r\nhttps://pellmoor.example/sounds/midi/\r\n1\r\n\\sounds\\midi\\\r\n2\r\n");
}

struct LoadCase {
    const char* name;
    // A content with NUL bytes is built with an explicit length, since QByteArray would otherwise
    // stop at the first one. The 14 in CrBeforeNulIsABreak counts six digits, six CRs, the NUL and
    // the LF.
    QByteArray file;
    QByteArray text;

    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadTest : public testing::TestWithParam<LoadCase> {};

// CR LF is one break but LF CR is two, so the order of the two bytes matters. A text with three
// breaks, like "a", "b", "c" each ended, gets two more to reach five, while one that already has
// five or more gets none.
TEST_P(LoadTest, MakesEveryBreakCrLfAndCutsAtNul)
{
    EXPECT_EQ(linesFrom(GetParam().file).text(), GetParam().text);
}

// Texts with fewer than six lines are completed to six (five breaks); longer ones keep their
// breaks, with or without one after the last line.
INSTANTIATE_TEST_SUITE_P(
    Normalisation, LoadTest,
    testing::Values(
        LoadCase{"CrLfStays", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
        LoadCase{"CrOnly", "a\rb\rc\rd\re\rf\r", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
        LoadCase{"LfOnly", "a\nb\nc\nd\ne\nf\n", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
        LoadCase{"Mixed", "a\nb\r\nc\rd\ne\r\nf", "a\r\nb\r\nc\r\nd\r\ne\r\nf"},
        LoadCase{"LfCrIsTwoBreaks", "a\n\rb\r\nc\r\nd\r\ne\r\n", "a\r\n\r\nb\r\nc\r\nd\r\ne\r\n"},
        LoadCase{"CutAtFirstNul", QByteArray("a\r\nb\0c\r\nd\r\n", 11), "a\r\nb\r\n\r\n\r\n\r\n"},
        LoadCase{"CrBeforeNulIsABreak", QByteArray("0\r1\r2\r3\r4\r5\r\0\n", 14), "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"},
        LoadCase{"EmptyFileGetsSixEmptyLines", "", "\r\n\r\n\r\n\r\n\r\n"},
        LoadCase{"ThreeLinesAreCompleted", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n\r\n\r\n"},
        LoadCase{"UnendedLastLineIsEndedFirst", "a\r\nb", "a\r\nb\r\n\r\n\r\n\r\n"},
        LoadCase{"SixLinesWithoutAFinalBreakGetNone", "\r\n1\r\nhttp://s.example/\r\n1\r\nl\r\n2",
                 "\r\n1\r\nhttp://s.example/\r\n1\r\nl\r\n2"},
        LoadCase{"LinesBeyondFiveAreKept", "0\n1\n2\n3\n4\n5\n6\n7", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"},
        LoadCase{"HighBytesAreNotConverted", "\xe9\xff\r\n\xc3\xa9\r\n\r\n\r\n\r\n\r\n",
                 "\xe9\xff\r\n\xc3\xa9\r\n\r\n\r\n\r\n\r\n"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(PreferenceLines, LoadReplacesTheEarlierTextWhole)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), "x\r\n");
    PreferenceLines lines;
    lines.load(folder.file("twpref.dat"));
    EXPECT_EQ(lines.readLine(2), "");
    EXPECT_EQ(lines.readLine(0), "x");
}

} // namespace
