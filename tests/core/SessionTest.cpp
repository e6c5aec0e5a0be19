/*
 * Drives a session through its calls (options, folder fields, sound files, exports, Example,
 * Clear, Save Defaults) and checks the view, the snippet, the fields to fill and the preference
 * lines, in memory and on disk. The two take calls hand over a waiting value once and then nothing
 * until a later step makes another, so tests often take the start's value first. An option's step
 * runs only when the option changes, and new field texts count only once a step reads them. Single
 * tests follow longer paths; three tables cover combinations of steps.
 */
#include "core/Session.h"

#include "tests/support/ErrorText.h"
#include "tests/support/PrivateRoot.h"
#include "tests/support/StoredLines.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using tunewick::FilePath;
using tunewick::FolderSource;
using tunewick::Session;
using tunewick::SessionView;
using tunewick::SnippetMode;

namespace {

const QByteArray kExampleOnline = "https://pellmoor.example/sounds/midi/";
// The Both script for the folder "a/" and the sound file "x.mid"; the step table swaps that source
// for another one.
const QByteArray kScriptLines = "<script language=\"javascript\"><!--\r\n"
                                "var isNS = (navigator.appName == \"Netscape\")\r\n"
                                "if (isNS)\r\n"
                                "document.write(\"<embed src='a/x.mid' autostart='true' loop='false' width='0' "
                                "height='0' visualmode='false'>\")\r\n"
                                "else\r\n"
                                "document.write(\"<bgsound src='a/x.mid' loop='1'>\")\r\n"
                                "//--></script>\r\n";

// The start's form has one space after the tag name, and the form the BGsound step composes has
// two. The difference shows which pieces a snippet was made from.
QByteArray bgsound(const QByteArray& source, bool startup = false)
{
    return (startup ? "<bgsound src=\"" : "<bgsound  src=\"") + source + "\" loop=\"1\">";
}

// Embed has two spaces in either case, after a start from a stored file as well as after its step.
QByteArray embed(const QByteArray& source)
{
    return "<embed  src=\"" + source
        + "\" autostart=\"true\" loop=\"false\" width=\"0\" height=\"0\" visualmode=\"false\">";
}

// Answers the Both question and counts how often it was asked.
struct Answer {
    // Holds the reply to give and records the questions, so one object can serve several calls and
    // be asked for its count afterwards.
    explicit Answer(bool answer) : yes(answer) {}

    bool yes;
    int asked = 0;
    QString question;

    auto operator()()
    {
        // The callback points back to this object, which must therefore outlive the chooseMode
        // call it is passed to.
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
    // Being called is itself the failure; the false that follows just declines the question so the
    // test can go on.
    ADD_FAILURE() << "asked";
    return false;
}

// A session started in its own folder, from a stored preference file or none.
struct Started {
    explicit Started(const std::optional<QByteArray>& stored)
    {
        // Without a value no file is made, which gives a first start; an empty text would make an
        // empty file instead.
        if (stored)
            writeBytes("twpref.dat", *stored);
        // The file has to be in place by now, since this is the call that reads it.
        session.start();
    }

    // Declared before the session so that it is made first and removed last: the session lives
    // wholly inside this folder.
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
    // One space after the tag name: this text comes from the start's pieces, as no option step has
    // run.
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<bgsound src="" loop="1">)"));
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, "");
    EXPECT_EQ(fields->local, "");
    // The stored lines say Include on and name the example folders, while the view shows Include
    // off and empty fields. A second start in this folder therefore looks different from the
    // first.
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
    // No sound file is chosen yet, so the source consists of the folder alone.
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
    // Choosing it again runs nothing: its step would take up the changed field.
    s.session.setFolderFields("", "loc\\");
    s.session.setIncludeFolder(true);
    ASSERT_TRUE(s.session.takeSnippetText().value_or("").contains("loc\\"));
    // Changing a field runs no step. Only a later step that reads the field takes the text up, and
    // choosing Local while it is on is not such a step.
    s.session.setFolderFields("", "changed\\");
    s.session.chooseSource(FolderSource::Local);
    EXPECT_EQ(s.session.takeSnippetText(), std::nullopt);
    EXPECT_EQ(s.session.view().source, FolderSource::Local);
}

TEST(Session, IncludeTakesTheSelectedFieldAsItStandsAndOffClearsIt)
{
    Started s(std::nullopt);
    s.session.setFolderFields("on/", "loc\\");
    s.session.chooseSource(FolderSource::Local);
    s.session.setIncludeFolder(true);
    // The Include step reads the field of the chosen source: "loc\" for Local, not "on/".
    EXPECT_EQ(s.session.snippet().folderPrefix(), "loc\\");
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<bgsound src="loc\" loop="1">)"));
    EXPECT_EQ(s.session.preferenceLines().readLine(1), "1");
    // With Include on, switching the source replaces the folder at once.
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
    // A first start has Include off and the on-line folder chosen, so Example switches Include on,
    // and that step reads "old/" before the fields are filled.
    s.session.example();
    EXPECT_EQ(s.session.snippet().folderPrefix(), "old/");
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, kExampleOnline);
    EXPECT_EQ(fields->local, "\\sounds\\midi\\");
    // Example's text names the example folder and midi1.mid, although the session's own folder is
    // still "old/"; the next composed snippet would use the latter.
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
    s.session.soundFileChosen(FilePath("/music/x.mid"));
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
    // Accepting Both writes "1" over Embed's "2", so the file has no value of its own for Both.
    EXPECT_EQ(s.session.preferenceLines().readLine(5), "1");
    // Asked once: Both again is no change.
    s.session.chooseMode(SnippetMode::Both, yes());
    EXPECT_EQ(yes.asked, 1);
    // The pieces are still Embed's: BGsound or Embed again ends Both.
    s.session.chooseMode(SnippetMode::Embed, yes());
    // The view is a reference into the session, so it shows the state after the latest call
    // without being fetched again.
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
    // The stored mode is 7, which matches neither mode, so the start leaves BGsound on.
    Started s("\r\n0\r\n\r\n1\r\n\r\n7\r\n");
    Answer yes(true);
    s.session.chooseMode(SnippetMode::Both, yes());
    s.session.soundFileChosen(FilePath("x.mid"));
    // Clear reloads the file and with it the 7. No mode step runs for that value, so nothing ends
    // Both, and "x.mid" is set between the placeholder pieces instead of the script.
    s.session.clear();
    EXPECT_EQ(s.session.view().mode, SnippetMode::Both);
    EXPECT_FALSE(s.session.view().openShown);
    EXPECT_EQ(s.session.takeSnippetText(), QByteArray(R"(<script code="x.mid" end code>)"));
}

TEST(Session, ClearAfterExampleRestoresTheStoredFieldsAndKeepsTheSoundFile)
{
    Started s(tunewick::kStored);
    s.session.soundFileChosen(FilePath("/music/tune.mid"));
    s.session.example();
    // Example switched the source to on-line and the mode to BGsound in memory only. The reload
    // brings back the stored lines and fields, while the chosen sound file is no preference and
    // stays.
    s.session.clear();
    EXPECT_TRUE(s.session.view().exampleShown);
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, "http://old.example/");
    EXPECT_EQ(fields->local, "C:\\old\\");
    EXPECT_EQ(s.session.snippet().soundFileName(), "tune.mid");
    EXPECT_EQ(s.session.caption(), "Tunewick - tune.mid");
    // What Example wrote in memory went with the reload.
    EXPECT_EQ(s.session.preferenceLines().text(), tunewick::kStored);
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
    // A file cannot be put in the place of a folder, so the save fails for root too.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("twpref.dat")));
    Session session;
    EXPECT_THROW(session.start(), std::runtime_error);
    // The empty fields are waiting to be shown, but the snippet is not: the start stopped at the
    // save, before it composed one.
    EXPECT_TRUE(session.takeFilledFields());
    EXPECT_EQ(session.takeSnippetText(), std::nullopt);
}

// Export can start while a sound file is open and no export runs; the session owns both.
struct ExportRuleCase {
    // A sequence of calls after a first start, with what the export button's rule and the open
    // file must be at its end.
    const char* name;
    std::function<void(Session&)> steps;
    bool available;
    // Empty when no sound file is open.
    QByteArray openFile;
    friend void PrintTo(const ExportRuleCase& c, std::ostream* os) { *os << c.name; }
};

class ExportRule : public testing::TestWithParam<ExportRuleCase> {};

TEST_P(ExportRule, FollowsTheOpenFileAndTheRunningExport)
{
    Started s(std::nullopt);
    // Checked before the steps, so a row that ends in true has really changed something.
    EXPECT_FALSE(s.session.view().exportAvailable) << "nothing open at the start";
    GetParam().steps(s.session);
    EXPECT_EQ(s.session.view().exportAvailable, GetParam().available);
    EXPECT_EQ(s.session.openSoundFile().bytes(), GetParam().openFile);
}

INSTANTIATE_TEST_SUITE_P(
    Session, ExportRule,
    testing::Values(ExportRuleCase{"ChosenAndOpened",
                                   [](Session& s) {
                                       // Opening takes two calls: the first names the file, the
                                       // second says whether it opened. Only after the second,
                                       // with true, does the file count as open.
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(true);
                                   },
                                   true, "/m/a.mid"},
                    ExportRuleCase{"ChosenButNotOpened",
                                   [](Session& s) {
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(false);
                                   },
                                   false, ""},
                    ExportRuleCase{"ChosenAndNotYetOpened", [](Session& s) { s.soundFileChosen(FilePath("/m/a.mid")); },
                                   false, ""},
                    ExportRuleCase{"AnotherThatFailsAfterOneThatOpened",
                                   [](Session& s) {
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(true);
                                       // Once another file is chosen and fails to open, the one
                                       // that was open before does not come back.
                                       s.soundFileChosen(FilePath("/m/b.mid"));
                                       s.soundFileOpened(false);
                                   },
                                   false, ""},
                    ExportRuleCase{"WhileAnExportRuns",
                                   [](Session& s) {
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(true);
                                       // A running export only blocks a second one; the sound file
                                       // stays open.
                                       s.exportStarted();
                                   },
                                   false, "/m/a.mid"},
                    ExportRuleCase{"OnceTheExportEnded",
                                   [](Session& s) {
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(true);
                                       s.exportStarted();
                                       s.exportEnded();
                                   },
                                   true, "/m/a.mid"},
                    ExportRuleCase{"ClearKeepsTheOpenFile",
                                   [](Session& s) {
                                       s.soundFileChosen(FilePath("/m/a.mid"));
                                       s.soundFileOpened(true);
                                       // Example and Clear change the options and the fields, not
                                       // the open file.
                                       s.example();
                                       s.clear();
                                   },
                                   true, "/m/a.mid"}),
    [](const testing::TestParamInfo<ExportRuleCase>& info) { return std::string(info.param.name); });

TEST(Session, AnExportedFileGetsTheSnippetThatPlaysIt)
{
    Started s(std::nullopt);
    s.session.setFolderFields("snd/", "");
    s.session.setIncludeFolder(true);
    s.session.soundFileChosen(FilePath("/m/tune.mid"));
    (void)s.session.takeSnippetText();
    // Just the last part of the path goes into the snippet: "/out/" is dropped and the Include
    // folder "snd/" stands before "tune.mp3".
    s.session.webAudioExported(FilePath("/out/tune.mp3"));
    const auto text = s.session.takeSnippetText();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, tunewick::webAudioSnippet("snd/", "tune.mp3", "tune.mid"));
    // In the id the dot of "tune.mp3" is written as an underscore and its hex code, 2E, which
    // gives "tune_2Emp3". The bgsound line after it still names the original sound file.
    EXPECT_TRUE(text->startsWith("<audio id=\"tunewick-tune_2Emp3\" src=\"snd/tune.mp3\" preload=\"none\" controls>\r\n"
                                 "<bgsound src=\"snd/tune.mid\" loop=\"1\">\r\n"));
}

TEST(Session, TheWebAudioSnippetComesBackWithTheFolderAsItStandsNow)
{
    Started s(std::nullopt);
    EXPECT_FALSE(s.session.view().webAudioSnippetAvailable);
    (void)s.session.takeSnippetText();
    // Without an export there is nothing to compose, so the call leaves the snippet box alone.
    s.session.webAudioSnippetAgain();
    EXPECT_EQ(s.session.takeSnippetText(), std::nullopt) << "nothing was exported yet";

    s.session.setFolderFields("https://site.example/", "snd/");
    s.session.soundFileChosen(FilePath("/m/tune.mid"));
    // The true asks for the looping form, and the session has to remember it with the names for
    // the later call.
    s.session.webAudioExported(FilePath("/out/tune.mp3"), true);
    EXPECT_TRUE(s.session.view().webAudioSnippetAvailable);
    // Include is off, so the folder is empty although both fields are filled.
    EXPECT_EQ(s.session.takeSnippetText(), tunewick::webAudioSnippet("", "tune.mp3", "tune.mid", true));
    // A folder option recomposes the classic form, as it always has.
    s.session.setIncludeFolder(true);
    s.session.chooseSource(FolderSource::Local);
    EXPECT_TRUE(s.session.takeSnippetText()->startsWith("<bgsound"));
    // Another sound file chosen since: the snippet is still the exported file's.
    s.session.soundFileChosen(FilePath("/m/other.mid"));
    (void)s.session.takeSnippetText();
    s.session.webAudioSnippetAgain();
    // The folder is read anew, now "snd/" from the local field, while the two names and the loop
    // are still those of the export; "other.mid" does not appear.
    EXPECT_EQ(s.session.takeSnippetText(), tunewick::webAudioSnippet("snd/", "tune.mp3", "tune.mid", true));
}

// What the options show, in one line a failure can print.
std::string shown(const SessionView& view)
{
    // Whether an export or the web audio snippet is available is not part of this text, so tests
    // that compare it say nothing about those two.
    std::string text = view.includeFolder ? "include" : "no include";
    text += view.source == FolderSource::Online ? ", online" : ", local";
    text += view.mode == SnippetMode::Bgsound ? ", bgsound" : view.mode == SnippetMode::Embed ? ", embed" : ", both";
    // The last three are named only when they differ from the usual state, so an ordinary view
    // prints as its three options alone.
    if (!view.folderControlsEnabled)
        text += ", folder controls off";
    if (!view.openShown)
        text += ", open hidden";
    if (!view.exampleShown)
        text += ", clear shown";
    return text;
}

// The members not set here keep their defaults: folder controls on, Open and Example shown.
SessionView viewOf(bool include, FolderSource source, SnippetMode mode)
{
    SessionView view;
    view.includeFolder = include;
    view.source = source;
    view.mode = mode;
    return view;
}

// An accepted Both takes the folder controls and Open away together.
SessionView withBoth(SessionView view)
{
    view.folderControlsEnabled = false;
    view.openShown = false;
    return view;
}

// After Example the window offers Clear in its place, so this one flag stands for both.
SessionView withClear(SessionView view)
{
    view.exampleShown = false;
    return view;
}

// For rows that do not count the questions; Answer is for the tests that do.
bool yes(const QString& /*question*/)
{
    return true;
}

bool no(const QString& /*question*/)
{
    return false;
}

// A start, then steps; then what the snippet box shows, what the options show and what lines 1,
// 3 and 5 hold.
struct StepCase {
    const char* name;
    // No value stands for a first start without a file.
    std::optional<QByteArray> stored;
    std::function<void(Session&)> steps;
    // The text the box ends with, which is the start's own when no step composed another.
    QByteArray snippet;
    SessionView view;
    QByteArray lines135;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class SessionSteps : public testing::TestWithParam<StepCase> {};

TEST_P(SessionSteps, ShowWhatTheirRulesGiveAndWriteTheirLines)
{
    const StepCase& c = GetParam();
    Started s(c.stored);
    // Taken before the steps so that the start's text is known. If the steps compose nothing, the
    // box still shows it, and it is what the row is compared with.
    QByteArray snippet = s.session.takeSnippetText().value_or("");
    c.steps(s.session);
    if (const auto text = s.session.takeSnippetText())
        snippet = *text;
    EXPECT_EQ(snippet, c.snippet);
    EXPECT_EQ(shown(s.session.view()), shown(c.view));
    const auto& lines = s.session.preferenceLines();
    EXPECT_EQ(lines.readLine(1) + lines.readLine(3) + lines.readLine(5), c.lines135);
}

// Like the stored text but with the on-line folder chosen, so that Include and on-line are both on
// already and Example has neither of them to switch.
const QByteArray kOnlineEmbed = "\r\n1\r\nhttp://old.example/\r\n1\r\nC:\\old\\\r\n2\r\n";
const auto nothing = [](Session& /*session*/) {};
constexpr auto Online = FolderSource::Online;
constexpr auto Local = FolderSource::Local;
constexpr auto Bgsound = SnippetMode::Bgsound;
constexpr auto Embed = SnippetMode::Embed;
constexpr auto Both = SnippetMode::Both;

INSTANTIATE_TEST_SUITE_P(
    Session, SessionSteps,
    testing::Values(
        // Starts.
        StepCase{"ASecondStartTakesTheBuiltInLinesTheFirstStored", tunewick::PreferenceLines::builtInText(), nothing,
                 bgsound(kExampleOnline, true), viewOf(true, Online, Bgsound), "111"},
        // " 1" is not "1", "01" is not "1", and a mode of "3" leaves the mode alone; only the
        // Local step ran and wrote its line.
        StepCase{"StoredValuesAreComparedExactly", QByteArray("\r\n 1\r\nweb/\r\n01\r\nlocal\\\r\n3\r\n"), nothing,
                 bgsound("", true), viewOf(false, Local, Bgsound), " 103"},
        // Option steps.
        StepCase{"EmbedUsesTheStepsPieces", std::nullopt, [](Session& s) { s.chooseMode(Embed, notAsked); }, embed(""),
                 viewOf(false, Online, Embed), "112"},
        StepCase{"TheBgsoundStepHasTwoSpaces", std::nullopt,
                 [](Session& s) {
                     // BGsound is on after a first start, and choosing it then would run nothing.
                     // Going through Embed makes its step run, which gives the form with two
                     // spaces.
                     s.chooseMode(Embed, notAsked);
                     s.chooseMode(Bgsound, notAsked);
                 },
                 bgsound(""), viewOf(false, Online, Bgsound), "111"},
        StepCase{"ChoosingTheModeThatIsOnRunsNothing", std::nullopt,
                 [](Session& s) { s.chooseMode(Bgsound, notAsked); }, bgsound("", true), viewOf(false, Online, Bgsound),
                 "111"},
        StepCase{"IncludeOnTakesTheOnlineFolder", std::nullopt,
                 [](Session& s) {
                     // The Include step changes the folder only. The pieces around it are still
                     // the start's, hence the single space in the expected text.
                     s.setFolderFields("web/", "");
                     s.setIncludeFolder(true);
                 },
                 bgsound("web/", true), viewOf(true, Online, Bgsound), "111"},
        StepCase{"IncludeOnWithLocalTakesTheLocalFolder", std::nullopt,
                 [](Session& s) {
                     s.setFolderFields("", "loc\\");
                     // Include is off here, so this composes nothing yet; the folder is read by
                     // the call after it.
                     s.chooseSource(Local);
                     s.setIncludeFolder(true);
                 },
                 bgsound("loc\\", true), viewOf(true, Local, Bgsound), "101"},
        StepCase{"IncludeOffClearsTheFolder", tunewick::kStored, [](Session& s) { s.setIncludeFolder(false); },
                 embed(""), viewOf(false, Local, Embed), "002"},
        StepCase{"LocalWithIncludeOffComposesNothing", std::nullopt,
                 [](Session& s) {
                     s.setFolderFields("", "loc\\");
                     s.chooseSource(Local);
                 },
                 bgsound("", true), viewOf(false, Local, Bgsound), "101"},
        StepCase{"OnlineWithIncludeOffComposesNothing", std::nullopt,
                 [](Session& s) {
                     // On-line is chosen at a first start, so the session has to leave it before
                     // choosing it can run a step.
                     s.chooseSource(Local);
                     s.setFolderFields("web/", "");
                     s.chooseSource(Online);
                 },
                 bgsound("", true), viewOf(false, Online, Bgsound), "111"},
        StepCase{"SwitchingTheFolderRecomposes", tunewick::kStored, [](Session& s) { s.chooseSource(Online); },
                 embed("http://old.example/"), viewOf(true, Online, Embed), "112"},
        StepCase{"ANewFieldTextCountsOnlyAtTheNextStep", tunewick::kStored,
                 [](Session& s) {
                     // The new local text is not used until the Local step runs. Local is already
                     // on, so the row goes to on-line and back to make it run.
                     s.setFolderFields("http://old.example/", "C:\\old\\new\\");
                     EXPECT_EQ(s.takeSnippetText(), std::nullopt);
                     s.chooseSource(Online);
                     s.chooseSource(Local);
                 },
                 embed("C:\\old\\new\\"), viewOf(true, Local, Embed), "102"},
        StepCase{"ASoundFileComposesWithThePiecesOfTheStart", std::nullopt,
                 [](Session& s) { s.soundFileChosen(FilePath("/music/song.mid")); }, bgsound("song.mid", true),
                 viewOf(false, Online, Bgsound), "111"},
        // Both.
        StepCase{"BothAcceptedWritesBgsoundsLine", tunewick::kStored, [](Session& s) { s.chooseMode(Both, yes); },
                 QByteArray(kScriptLines).replace("a/x.mid", "C:\\old\\"), withBoth(viewOf(true, Local, Both)), "101"},
        StepCase{"BothDeclinedFromBgsoundRunsTheBgsoundStep", std::nullopt, [](Session& s) { s.chooseMode(Both, no); },
                 bgsound(""), viewOf(false, Online, Bgsound), "111"},
        StepCase{"BgsoundEndsBoth", std::nullopt,
                 [](Session& s) {
                     // Both was entered from BGsound, yet choosing BGsound now is a change and
                     // runs its step, because the mode that is on is Both.
                     s.chooseMode(Both, yes);
                     s.chooseMode(Bgsound, notAsked);
                 },
                 bgsound(""), viewOf(false, Online, Bgsound), "111"},
        // Example.
        StepCase{"ExampleFromAFirstStart", std::nullopt, [](Session& s) { s.example(); }, tunewick::exampleSnippet(),
                 withClear(viewOf(true, Online, Bgsound)), "111"},
        // The include step read the on-line field while it was still empty.
        StepCase{"ExampleLeavesThePrefixItsIncludeStepRead", std::nullopt,
                 [](Session& s) {
                     // Example switched Include on while the on-line field was empty. The field
                     // shows the example folder afterwards, but the session's folder is still "",
                     // which the Embed snippet brings to light.
                     s.example();
                     s.chooseMode(Embed, notAsked);
                 },
                 embed(""), withClear(viewOf(true, Online, Embed)), "112"},
        StepCase{"ExampleWithIncludeAndOnlineOnGoesToBgsound", kOnlineEmbed, [](Session& s) { s.example(); },
                 tunewick::exampleSnippet(), withClear(viewOf(true, Online, Bgsound)), "111"},
        StepCase{"ExampleWithIncludeAndOnlineOnKeepsTheOldPrefix", kOnlineEmbed,
                 [](Session& s) {
                     // Include and on-line are on from the start, so Example runs neither step and
                     // the folder read at the start stays. Only the mode changes, from Embed to
                     // BGsound, and this row then turns it back.
                     s.example();
                     s.chooseMode(Embed, notAsked);
                 },
                 embed("http://old.example/"), withClear(viewOf(true, Online, Embed)), "112"},
        StepCase{"ExampleFromLocalTakesTheExampleOnlineFolder", tunewick::kStored,
                 [](Session& s) {
                     // The stored text has Local on, so Example's switch to on-line runs after the
                     // fields are filled and picks the example folder up.
                     s.example();
                     s.chooseMode(Embed, notAsked);
                 },
                 embed(kExampleOnline), withClear(viewOf(true, Online, Embed)), "112"},
        StepCase{"ExampleEndsBoth", std::nullopt,
                 [](Session& s) {
                     // Example goes to BGsound, which ends Both and brings the folder controls and
                     // Open back without a question.
                     s.chooseMode(Both, yes);
                     s.example();
                 },
                 tunewick::exampleSnippet(), withClear(viewOf(true, Online, Bgsound)), "111"},
        // Clear.
        StepCase{"ClearAfterExampleReloadsTheStoredOptions", tunewick::kStored,
                 [](Session& s) {
                     // Example leaves "111" in memory; the reload in Clear has to bring back the
                     // "102" of the file, with Local and Embed on.
                     s.example();
                     s.clear();
                 },
                 embed("C:\\old\\"), viewOf(true, Local, Embed), "102"},
        // The first start stored the built-in lines: BGsound, Include on, the example folders.
        StepCase{"ClearWithAStoredBgsoundEndsBoth", std::nullopt,
                 [](Session& s) {
                     // The expected text has the single space of the start's pieces, unlike the
                     // row where choosing BGsound ends Both.
                     s.chooseMode(Both, yes);
                     s.clear();
                 },
                 bgsound(kExampleOnline, true), viewOf(true, Online, Bgsound), "111"},
        StepCase{"ClearKeepsTheSoundFileName", std::nullopt,
                 [](Session& s) {
                     // The folder comes from the reloaded lines and the name from the session, so
                     // the source is the example folder followed by "kept.mid".
                     s.soundFileChosen(FilePath("/music/kept.mid"));
                     s.example();
                     s.clear();
                 },
                 bgsound(kExampleOnline + "kept.mid", true), viewOf(true, Online, Bgsound), "111"}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The file Save Defaults writes after a start and steps.
struct SaveCase {
    const char* name;
    std::optional<QByteArray> stored;
    std::function<void(Session&)> steps;
    // The whole file, byte for byte, including whether the last line ends in a break.
    QByteArray saved;
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class SavedDefaults : public testing::TestWithParam<SaveCase> {};

TEST_P(SavedDefaults, HoldTheFieldsWithTheLinesTheStepsWrote)
{
    const SaveCase& c = GetParam();
    Started s(c.stored);
    c.steps(s.session);
    // The fields go back as the start or the steps left them, since no row types into a field
    // except through setFolderFields.
    s.session.saveDefaults();
    EXPECT_EQ(readBytes("twpref.dat"), c.saved);
}

// The bytes \xE9 and \xFC are not valid UTF-8 where they stand, so turning them into text and back
// as UTF-8 would lose them.
const QByteArray kLatin1 = "\r\n1\r\ncaf\xE9/\r\n0\r\nM\xFCsik\\\r\n2\r\n";
// Six lines, the last without a break.
const QByteArray kUnended = "\r\n1\r\nhttp://s.example/\r\n1\r\nl\r\n2";
// Characters of two and three bytes, which must not be taken for single eight-bit ones on the way
// through the fields.
const QByteArray kUtf8 = "\r\n1\r\ncaf\xC3\xA9/\r\n0\r\n\xE2\x82\xAC\r\n1\r\n";
// At 4097 bytes this is one too long. The cut at 4096 falls inside the last character and keeps
// its first byte, \xC3, alone; the saved file must hold just that byte.
const QByteArray kLongLine = QByteArray(4095, 'a') + "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Session, SavedDefaults,
    testing::Values(SaveCase{"NewFieldsAndOptions", std::nullopt,
                             [](Session& s) {
                                 s.setFolderFields("http://new.example/", "D:\\new\\");
                                 s.setIncludeFolder(true);
                                 s.chooseMode(Embed, notAsked);
                             },
                             "\r\n1\r\nhttp://new.example/\r\n1\r\nD:\\new\\\r\n2\r\n"},
                    SaveCase{"LinesBeyondFiveStay", tunewick::kStored + "six\r\nseven",
                             [](Session& s) {
                                 s.setFolderFields("http://new.example/", "C:\\old\\more\\");
                                 s.chooseMode(Bgsound, notAsked);
                             },
                             "\r\n1\r\nhttp://new.example/\r\n0\r\nC:\\old\\more\\\r\n1\r\nsix\r\nseven"},
                    // The fields as filled, handed back untouched, keep the bytes they were loaded with.
                    SaveCase{"EightBitCodePage", kLatin1, nothing, kLatin1},
                    SaveCase{"NoBreakAfterTheLastLine", kUnended, nothing, kUnended},
                    SaveCase{"Utf8", kUtf8, nothing, kUtf8},
                    SaveCase{"ALongLineCutAt4096InsideACharacter", "\r\n1\r\n" + kLongLine + "\r\n1\r\nx\r\n1\r\n",
                             nothing, "\r\n1\r\n" + QByteArray(4095, 'a') + "\xC3\r\n1\r\nx\r\n1\r\n"},
                    SaveCase{"AfterExampleAndClearTheFileIsAsLoaded", kLatin1,
                             [](Session& s) {
                                 // Example replaces the field texts, so this shows that Clear
                                 // brings back the bytes of the file and not something converted
                                 // from the shown text.
                                 s.example();
                                 s.clear();
                             },
                             kLatin1}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(Session, ClearInAFolderWithoutTheFileStoresTheLinesAsTheStepsLeftThem)
{
    Started s(std::nullopt);
    s.session.chooseMode(SnippetMode::Embed, notAsked);
    // With the file gone Clear has nothing to load and acts like a first start: it empties the
    // fields and stores the lines. The lines are those in memory, so the 2 written by Embed is
    // saved, not the built-in 1.
    std::filesystem::remove("twpref.dat");
    s.session.clear();
    EXPECT_TRUE(readBytes("twpref.dat").endsWith("\r\n2\r\n"));
    const auto fields = s.session.takeFilledFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->online, "");
}

// The caption names the file as the system spelled it: the last part of the path, at most
// 255 characters; Qt's "[*]" is the window's business.
TEST(Session, TheCaptionNamesTheChosenFile)
{
    // Each of these characters takes two bytes in UTF-8. The caption keeps 255 characters, or 510
    // bytes, so a limit counted in bytes would be noticed.
    const QByteArray longName = QString(300, u'\u00E9').toUtf8();
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"/music/plain.mid", "Tunewick - plain.mid"},
        {"/music/back\\slash:colon.mid", "Tunewick - back\\slash:colon.mid"},
        {"song[*]x.mid", "Tunewick - song[*]x.mid"},
        {"/music/" + longName, "Tunewick - " + QString(255, u'\u00E9').toUtf8()},
    };
    for (const auto& [path, caption] : cases) {
        // A new session for each path, so no caption can be left over from the one before.
        Started s(std::nullopt);
        s.session.soundFileChosen(FilePath(path));
        EXPECT_EQ(s.session.caption(), caption) << path.toStdString();
    }
}

TEST(Session, AFailingSaveKeepsTheLinesItWroteAndTheFile)
{
    Started s(tunewick::kStored);
    s.session.setFolderFields("http://old.example/", "C:\\old\\x");
    // A folder in the file's place: the save cannot replace it.
    std::filesystem::remove("twpref.dat");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("twpref.dat")));
    EXPECT_THROW(s.session.saveDefaults(), std::runtime_error);
    // The fields are written into the lines before the file is touched, so the new local folder is
    // in memory although the save failed.
    EXPECT_EQ(s.session.preferenceLines().readLine(4), "C:\\old\\x");
}

// Clear ends where the start folder fails: Example is back, the fields still the example's.
TEST(Session, ClearInADeletedStartFolderFailsAfterBringingExampleBack)
{
    TempFolder outer;
    // The session starts one level down, so that its folder can be deleted while the outer one
    // remains.
    std::filesystem::create_directory("start");
    std::filesystem::current_path("start");
    writeBytes("twpref.dat", tunewick::kStored);
    Session session;
    session.start();
    session.example();
    (void)session.takeFilledFields();
    std::filesystem::remove_all(outer.file("start").toStdString());
    EXPECT_THROW(session.clear(), std::runtime_error);
    EXPECT_TRUE(session.view().exampleShown);
    // No new fill is waiting: Clear failed before it reached the fields.
    EXPECT_FALSE(session.takeFilledFields());
    EXPECT_EQ(session.folderFields().local, "\\sounds\\midi\\");
}

TEST(Session, StartedInADeletedFolderSaveDefaultsWritesNothingAtTheRoot)
{
    // The test has to be able to write at "/", or a file that wrongly went there would fail to
    // appear for the wrong reason. An empty reason means that the private root is in place.
    if (const QByteArray reason = enterPrivateRoot(); !reason.isEmpty())
        GTEST_SKIP() << "no root of our own to write at: " << reason.toStdString();
    TempFolder outer;
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(outer.file("gone").toStdString());
    Session session;
    EXPECT_THROW(session.start(), std::runtime_error);
    // The start never learned its folder. Joining an empty folder name and "/twpref.dat" would
    // name a file at the root, so the save has to fail instead.
    EXPECT_THROW(session.saveDefaults(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists("/twpref.dat"));
}

// The root is the one folder the system reports with a separator at its end; the file is named
// after it with no second one. A folder in the file's place makes the save fail, even for root.
TEST(Session, AFolderEndingInASeparatorNamesTheFileWithOneInTheFirstStartsError)
{
    TempFolder folder;
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("twpref.dat")));
    // The session takes a function that gives its start folder. This one adds the separator, which
    // stands in for the root; it refers to the folder, which is declared first and so outlives the
    // session.
    Session session([&folder] { return folder.path() + '/'; });
    EXPECT_EQ(tunewick::errorOf([&] { session.start(); }),
              ("Cannot create file " + folder.path() + "/twpref.dat").toStdString());
}

// At the real root, where only an unprivileged user cannot write: the unprivileged run covers it.
TEST(Session, StartedAtTheRootTheFirstStartsErrorNamesTheFileWithOneSeparator)
{
    // The test expects a refusal, so it is skipped where "/" can be written to, and also where a
    // twpref.dat there would turn this into a start from a stored file.
    if (::access("/", W_OK) == 0 || ::access("/twpref.dat", F_OK) == 0)
        GTEST_SKIP() << "the root is writable here, or holds a twpref.dat";
    TempFolder folder;
    // Set after the temporary folder is made, because making one changes the current folder.
    std::filesystem::current_path("/");
    Session session;
    EXPECT_EQ(tunewick::errorOf([&] { session.start(); }), "Cannot create file /twpref.dat");
}

TEST(Session, AnUnreadableFileStopsTheStartBeforeAnythingIsFilled)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root may read any file; the unprivileged run covers this";
    TempFolder folder;
    writeBytes("twpref.dat", tunewick::kStored);
    // Writing is allowed and reading is not, so the file counts as present and the start fails on
    // opening it, not on finding it.
    std::filesystem::permissions("twpref.dat", std::filesystem::perms::owner_write);
    Session session;
    EXPECT_THROW(session.start(), std::runtime_error);
    EXPECT_FALSE(session.takeFilledFields());
    EXPECT_EQ(session.takeSnippetText(), std::nullopt);
    // The options still equal those of an untouched view, so no option step ran before the
    // failure.
    EXPECT_EQ(shown(session.view()), shown(SessionView{}));
}

} // namespace
