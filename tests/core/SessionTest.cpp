#include "core/Session.h"

#include "tests/support/StoredLines.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <stdexcept>

using tunewick::FolderSource;
using tunewick::Session;
using tunewick::SnippetMode;

namespace {

const QByteArray kExampleOnline = "https://pellmoor.example/sounds/midi/";
const QByteArray kScriptLines = "<script language=\"javascript\"><!--\r\n"
                                "var isNS = (navigator.appName == \"Netscape\")\r\n"
                                "if (isNS)\r\n"
                                "document.write(\"<embed src='a/x.mid' autostart='true' loop='false' width='0' "
                                "height='0' visualmode='false'>\")\r\n"
                                "else\r\n"
                                "document.write(\"<bgsound src='a/x.mid' loop='1'>\")\r\n"
                                "//--></script>\r\n";

// Answers the Both question and counts how often it was asked.
struct Answer {
    explicit Answer(bool answer) : yes(answer) {}

    bool yes;
    int asked = 0;
    QString question;

    auto operator()()
    {
        return [this](const QString& text) {
            ++asked;
            question = text;
            return yes;
        };
    }
};

// For the modes that ask nothing.
bool notAsked(const QString& /*question*/)
{
    ADD_FAILURE() << "asked";
    return false;
}

// A session started in its own folder, from a stored preference file or none.
struct Started {
    explicit Started(const std::optional<QByteArray>& stored)
    {
        if (stored)
            writeBytes("twpref.dat", *stored);
        session.start();
    }

    TempFolder folder;
    Session session;
};

TEST(Session, AFirstStartShowsTheEmptyBgsoundFormAndStoresTheBuiltInLines)
{
    Started s(std::nullopt);
    const auto& view = s.session.view();
    EXPECT_FALSE(view.includeFolder);
    EXPECT_EQ(view.source, FolderSource::Online);
    EXPECT_EQ(view.mode, SnippetMode::Bgsound);
    EXPECT_TRUE(view.folderControlsEnabled && view.openShown && view.exampleShown);
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<bgsound src="" loop="1">)"));
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, "");
    EXPECT_EQ(fields->local, "");
    EXPECT_EQ(readBytes("twpref.dat"), "\r\n1\r\n" + kExampleOnline + "\r\n1\r\n\\sounds\\midi\\\r\n1\r\n");
    EXPECT_EQ(s.session.caption(), " Tunewick - Pellmoor");
}

TEST(Session, AStoredFileRunsTheOptionStepsAndComposesWithTheStartPieces)
{
    Started s(tunewick::kStored);
    const auto& view = s.session.view();
    EXPECT_TRUE(view.includeFolder);
    EXPECT_EQ(view.source, FolderSource::Local);
    EXPECT_EQ(view.mode, SnippetMode::Embed);
    EXPECT_EQ(s.session.takeSnippetText(),
              QByteArray(R"(<embed  src="C:\old\" autostart="true" loop="false" width="0" height="0" )"
                         R"(visualmode="false">)"));
    // The steps that ran wrote the lines they write, which agree with the file.
    EXPECT_EQ(s.session.preferenceLines().text(), tunewick::kStored);
}

TEST(Session, AnOptionThatComposesNothingLeavesTheSnippetBoxAlone)
{
    Started s(std::nullopt);
    (void)s.session.takeSnippetText();
    s.session.chooseSource(FolderSource::Local);
    EXPECT_EQ(s.session.takeSnippetText(), std::nullopt);
    EXPECT_EQ(s.session.preferenceLines().readLine(3), "0");
    // Choosing it again runs nothing: the line written by hand stays.
    s.session.chooseSource(FolderSource::Local);
    EXPECT_EQ(s.session.view().source, FolderSource::Local);
}

TEST(Session, IncludeTakesTheSelectedFieldAsItStandsAndOffClearsIt)
{
    Started s(std::nullopt);
    s.session.setFolderFields("on/", "loc\\");
    s.session.chooseSource(FolderSource::Local);
    s.session.setIncludeFolder(true);
    EXPECT_EQ(s.session.snippet().folderPrefix(), "loc\\");
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<bgsound src="loc\" loop="1">)"));
    EXPECT_EQ(s.session.preferenceLines().readLine(1), "1");
    s.session.chooseSource(FolderSource::Online);
    EXPECT_EQ(s.session.snippet().folderPrefix(), "on/");
    s.session.setIncludeFolder(false);
    EXPECT_EQ(s.session.snippet().folderPrefix(), "");
    EXPECT_EQ(s.session.preferenceLines().readLine(1), "0");
}

// Example sets the box before the fields: with Include off and the on-line folder chosen, the
// prefix is the old field, though the fields then show the example folders.
TEST(Session, ExampleReadsTheOldFieldBeforeFillingTheExampleFolders)
{
    Started s(std::nullopt);
    s.session.setFolderFields("old/", "");
    (void)s.session.takeFilledFields();
    s.session.example();
    EXPECT_EQ(s.session.snippet().folderPrefix(), "old/");
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, kExampleOnline);
    EXPECT_EQ(fields->local, "\\sounds\\midi\\");
    EXPECT_EQ(s.session.takeSnippetText(), "<bgsound src=\"" + kExampleOnline + "midi1.mid\" loop=\"1\">");
    EXPECT_FALSE(s.session.view().exampleShown);
}

// From Local, the switch to the on-line folder runs after the fields changed and takes the example.
TEST(Session, ExampleFromTheLocalFolderTakesTheExampleOnlineFolder)
{
    Started s(std::nullopt);
    s.session.setFolderFields("old/", "oldlocal\\");
    s.session.chooseSource(FolderSource::Local);
    s.session.example();
    EXPECT_EQ(s.session.snippet().folderPrefix(), kExampleOnline);
    EXPECT_EQ(s.session.view().source, FolderSource::Online);
    EXPECT_EQ(s.session.preferenceLines().readLine(3), "1");
}

TEST(Session, BothAcceptedShowsTheScriptAndTakesTheFolderControlsAway)
{
    Started s(std::nullopt);
    s.session.setFolderFields("a/", "");
    s.session.setIncludeFolder(true);
    s.session.soundFileChosen("/music/x.mid");
    s.session.chooseMode(SnippetMode::Embed, notAsked);
    Answer yes(true);
    s.session.chooseMode(SnippetMode::Both, yes());
    EXPECT_EQ(yes.asked, 1);
    EXPECT_EQ(yes.question, "All other options must be set first, do you wish to continue ?");
    EXPECT_EQ(s.session.takeSnippetText(), kScriptLines);
    const auto& view = s.session.view();
    EXPECT_EQ(view.mode, SnippetMode::Both);
    EXPECT_FALSE(view.folderControlsEnabled);
    EXPECT_FALSE(view.openShown);
    EXPECT_EQ(s.session.preferenceLines().readLine(5), "1");
    // Asked once: Both again is no change.
    s.session.chooseMode(SnippetMode::Both, yes());
    EXPECT_EQ(yes.asked, 1);
    // The pieces are still Embed's: BGsound or Embed again ends Both.
    s.session.chooseMode(SnippetMode::Embed, yes());
    EXPECT_TRUE(view.folderControlsEnabled && view.openShown);
    EXPECT_EQ(s.session.preferenceLines().readLine(5), "2");
}

TEST(Session, BothDeclinedGoesBackToTheModeBeforeIt)
{
    Started s(std::nullopt);
    s.session.chooseMode(SnippetMode::Embed, notAsked);
    Answer no(false);
    s.session.chooseMode(SnippetMode::Both, no());
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(s.session.view().mode, SnippetMode::Embed);
    EXPECT_TRUE(s.session.view().openShown);
    EXPECT_EQ(s.session.takeSnippetText(),
              QByteArray(R"(<embed  src="" autostart="true" loop="false" width="0" height="0" visualmode="false">)"));
    EXPECT_EQ(s.session.preferenceLines().readLine(5), "2");
}

TEST(Session, ClearWithAStoredModeNeitherOneNorTwoKeepsBothWithThePlaceholderPieces)
{
    Started s("\r\n0\r\n\r\n1\r\n\r\n7\r\n");
    Answer yes(true);
    s.session.chooseMode(SnippetMode::Both, yes());
    s.session.soundFileChosen("x.mid");
    s.session.clear();
    EXPECT_EQ(s.session.view().mode, SnippetMode::Both);
    EXPECT_FALSE(s.session.view().openShown);
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<script code="x.mid" end code>)"));
}

TEST(Session, ClearAfterExampleRestoresTheStoredFieldsAndKeepsTheSoundFile)
{
    Started s(tunewick::kStored);
    s.session.soundFileChosen("/music/tune.mid");
    s.session.example();
    s.session.clear();
    EXPECT_TRUE(s.session.view().exampleShown);
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, "http://old.example/");
    EXPECT_EQ(fields->local, "C:\\old\\");
    EXPECT_EQ(s.session.snippet().soundFileName(), "tune.mid");
    EXPECT_EQ(s.session.caption(), "Tunewick - tune.mid");
}

TEST(Session, SaveDefaultsStoresTheFieldsWithTheLinesTheOptionsWrote)
{
    Started s(std::nullopt);
    s.session.setFolderFields("http://new.example/", "D:\\new\\");
    s.session.setIncludeFolder(true);
    s.session.chooseMode(SnippetMode::Embed, notAsked);
    s.session.saveDefaults();
    EXPECT_EQ(readBytes("twpref.dat"), "\r\n1\r\nhttp://new.example/\r\n1\r\nD:\\new\\\r\n2\r\n");
}

TEST(Session, AFailingStepStopsWhereItFailedAndKeepsWhatItHadDone)
{
    // A folder in the file's place: the first start's save fails after the fields were emptied.
    TempFolder folder;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("twpref.dat")));
    Session session;
    EXPECT_THROW(session.start(), std::runtime_error);
    EXPECT_TRUE(session.takeFilledFields());
    EXPECT_EQ(session.takeSnippetText(), std::nullopt);
}

TEST(Session, AnExportedFileGetsTheSnippetThatPlaysIt)
{
    Started s(std::nullopt);
    s.session.setFolderFields("snd/", "");
    s.session.setIncludeFolder(true);
    s.session.soundFileChosen("/m/tune.mid");
    (void)s.session.takeSnippetText();
    s.session.webAudioExported("/out/tune.mp3");
    const auto text = s.session.takeSnippetText();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith("<audio id=\"tunewick\" src=\"snd/tune.mp3\" autoplay>\r\n"
                                 "<bgsound src=\"snd/tune.mid\" loop=\"1\">\r\n"));
}

} // namespace
