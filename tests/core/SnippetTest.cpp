/*
 * Checks the text that SnippetState builds from a mode, a folder prefix and a sound file name, and
 * the fixed example tag. The parameterised test passes one table row through the setters and
 * compares compose() with the bytes the row expects; the single tests cover clearing the folder,
 * the script form and the example. Expected strings are spelled out in full, so one changed space,
 * quote or line end in the markup fails here.
 */
#include "core/Snippet.h"

#include <gtest/gtest.h>

using tunewick::MarkupPieces;
using tunewick::SnippetState;

namespace {

struct ComposeCase {
    const char* name;
    // With nullopt the test never calls setModePieces, so the row sees a state in which no mode
    // was chosen. EmptyState expects that to compose to an empty string.
    std::optional<MarkupPieces> pieces;
    const char* folder;
    const char* file;
    const char* expected;

    // GoogleTest finds this through argument-dependent lookup and prints the row's name in a
    // failure instead of the raw bytes of the struct.
    friend void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }
};

class ComposeTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, ConcatenatesPiecesFolderAndNameByteForByte)
{
    const ComposeCase& c = GetParam();
    SnippetState state;
    if (c.pieces)
        state.setModePieces(*c.pieces);
    // The prefix is joined to the name with nothing in between: "sounds" and "a.mid" give
    // "soundsa.mid". A separator has to be part of the prefix.
    state.setFolderPrefix(c.folder);
    state.setSoundFileName(c.file);
    EXPECT_EQ(state.compose(), QByteArray(c.expected));
}

// The row's name becomes part of the test's name, so it must be unique in this list and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, ComposeTest,
    testing::Values(
        ComposeCase{"EmptyState", std::nullopt, "", "", ""},
        ComposeCase{"StartupBgsoundPiecesOnly", MarkupPieces::StartupBgsound, "", "", R"(<bgsound src="" loop="1">)"},
        ComposeCase{"OptionBgsoundHasTwoSpaces", MarkupPieces::OptionBgsound, "", "a.mid",
                    R"(<bgsound  src="a.mid" loop="1">)"},
        ComposeCase{
            "Embed", MarkupPieces::Embed, "https://x.example/m/", "a.mid",
            R"(<embed  src="https://x.example/m/a.mid" autostart="true" loop="false" width="0" height="0" visualmode="false">)"},
        ComposeCase{"ScriptPlaceholder", MarkupPieces::ScriptPlaceholder, "", "a.mid",
                    R"(<script code="a.mid" end code>)"},
        ComposeCase{"FolderWithoutSeparatorRunsIntoName", MarkupPieces::StartupBgsound, "sounds", "a.mid",
                    R"(<bgsound src="soundsa.mid" loop="1">)"},
        ComposeCase{"LocalFolderKeepsBackslashes", MarkupPieces::StartupBgsound, tunewick::kExampleLocalFolder, "a.mid",
                    R"(<bgsound src="\sounds\midi\a.mid" loop="1">)"},
        ComposeCase{"QuotesAndSpacesPassThrough", MarkupPieces::OptionBgsound, "my \"dir\" ", "b c.wav",
                    R"(<bgsound  src="my "dir" b c.wav" loop="1">)"}),
    [](const testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

TEST(SnippetState, ClearFolderPrefixDropsOnlyTheFolder)
{
    SnippetState state;
    state.setModePieces(MarkupPieces::Embed);
    state.setFolderPrefix("dir/");
    state.setSoundFileName("a.mid");
    // The mode and the file name must survive this call: src goes from "dir/a.mid" to "a.mid"
    // inside the same embed tag.
    state.clearFolderPrefix();
    EXPECT_EQ(state.compose(),
              R"(<embed  src="a.mid" autostart="true" loop="false" width="0" height="0" visualmode="false">)");
}

TEST(SnippetState, ScriptSnippetIsSevenCrLfLinesAndLeavesThePiecesAlone)
{
    SnippetState state;
    state.setModePieces(MarkupPieces::Embed);
    state.setFolderPrefix("\\sounds\\midi\\");
    state.setSoundFileName("a.mid");

    // The script holds both an embed and a bgsound tag, though the mode set is Embed. Its
    // attributes use single quotes because the tags sit inside double-quoted document.write
    // arguments, and its embed has one space before src where compose() gives two.
    EXPECT_EQ(state.buildScriptSnippet(),
              QByteArray("<script language=\"javascript\"><!--\r\n"
                         "var isNS = (navigator.appName == \"Netscape\")\r\n"
                         "if (isNS)\r\n"
                         "document.write(\"<embed src='\\sounds\\midi\\a.mid' autostart='true' loop='false' "
                         "width='0' height='0' visualmode='false'>\")\r\n"
                         "else\r\n"
                         "document.write(\"<bgsound src='\\sounds\\midi\\a.mid' loop='1'>\")\r\n"
                         "//--></script>\r\n"));

    // A later compose still uses the mode chosen before the script.
    EXPECT_EQ(
        state.compose(),
        R"(<embed  src="\sounds\midi\a.mid" autostart="true" loop="false" width="0" height="0" visualmode="false">)");
}

TEST(SnippetState, ScriptSnippetWithEmptyStateKeepsItsFrame)
{
    const QByteArray script = SnippetState().buildScriptSnippet();
    EXPECT_TRUE(script.contains("document.write(\"<bgsound src='' loop='1'>\")\r\n"));
    EXPECT_EQ(script.count("\r\n"), 7);
    // Each CR LF contains one LF, so equal counts mean that no line ends in a bare LF.
    EXPECT_EQ(script.count('\n'), 7);
    EXPECT_TRUE(script.endsWith("//--></script>\r\n"));
}

TEST(ExampleSnippet, IsTheFixedBgsoundTagWithTheExampleFolder)
{
    EXPECT_TRUE(QByteArray(tunewick::kExampleOnlineFolder).endsWith("/sounds/midi/"));
    EXPECT_EQ(tunewick::exampleSnippet(), R"(<bgsound src="https://pellmoor.example/sounds/midi/midi1.mid" loop="1">)");
}

} // namespace
