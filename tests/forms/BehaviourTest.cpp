#include "tests/support/MainWindowDriver.h"
#include "tests/support/StoredLines.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tunewick {

namespace {

using Driver = MainWindowDriver;

const QByteArray kOnline = "https://pellmoor.example/sounds/midi/";

// The gap after the tag name tells which step composed the text: one space for the pieces set at
// start or reload, two once a mode option has been applied.
QByteArray bgsound(const QByteArray& source, bool startup = false)
{
    return (startup ? "<bgsound src=\"" : "<bgsound  src=\"") + source + "\" loop=\"1\">";
}

QByteArray embed(const QByteArray& source)
{
    return "<embed  src=\"" + source
        + "\" autostart=\"true\" loop=\"false\" width=\"0\" height=\"0\" visualmode=\"false\">";
}

// The source goes in twice, once for each branch of the script. The inner tags use single quotes
// because they sit inside a double-quoted JavaScript string.
QByteArray script(const QByteArray& source)
{
    return "<script language=\"javascript\"><!--\r\n"
           "var isNS = (navigator.appName == \"Netscape\")\r\n"
           "if (isNS)\r\n"
           "document.write(\"<embed src='"
        + source
        + "' autostart='true' loop='false' width='0' height='0' visualmode='false'>\")\r\n"
          "else\r\n"
          "document.write(\"<bgsound src='"
        + source
        + "' loop='1'>\")\r\n"
          "//--></script>\r\n";
}

const QString kBothQuestion = "All other options must be set first, do you wish to continue ?";

TEST(StartupFill, FirstStartShowsTheStartupBgsoundPiecesAndCreatesTheFile)
{
    // The built-in lines go into the file, yet this first window keeps Include off and its fields
    // empty; a later load of the file shows them.
    Driver w;
    EXPECT_FALSE(w.checked("includeFolderBox"));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "");
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "");
    EXPECT_TRUE(w.checked("onlineOption"));
    EXPECT_TRUE(w.checked("bgsoundOption"));
    EXPECT_EQ(w.snippetText(), bgsound("", true));
    EXPECT_EQ(w.storedFile(), tunewick::PreferenceLines::builtInText());
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

TEST(StartupFill, SecondStartTakesTheLinesTheFirstStored)
{
    QByteArray firstFile;
    {
        // The inner block ends the first window before the second one starts, so its file content
        // is carried over as bytes.
        Driver first;
        firstFile = first.storedFile();
    }
    Driver w(firstFile);
    EXPECT_TRUE(w.checked("includeFolderBox"));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), QString::fromLatin1(kOnline));
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "\\sounds\\midi\\");
    EXPECT_EQ(w.snippetText(), bgsound(kOnline, true));
}

TEST(StartupFill, StoredEmbedAndLocalFolder)
{
    Driver w(kStored);
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "http://old.example/");
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "C:\\old\\");
    EXPECT_TRUE(w.checked("localOption"));
    EXPECT_TRUE(w.checked("embedOption"));
    EXPECT_EQ(w.snippetText(), embed("C:\\old\\"));
    EXPECT_EQ(w.line(5), "2");
    EXPECT_EQ(w.form->preferenceLines().text(), kStored);
}

TEST(StartupFill, ValuesAreComparedExactly)
{
    // " 1" is not "1", "01" is not "1", and a mode of "3" leaves the mode alone.
    Driver w(QByteArray("\r\n 1\r\nweb/\r\n01\r\nlocal\\\r\n3\r\n"));
    EXPECT_FALSE(w.checked("includeFolderBox"));
    EXPECT_TRUE(w.checked("localOption"));
    EXPECT_TRUE(w.checked("bgsoundOption"));
    // With Include off no folder goes into the snippet, so neither "web/" nor "local\" appears in
    // it.
    EXPECT_EQ(w.snippetText(), bgsound("", true));
    // The Local step ran and wrote its line; the others did not change.
    EXPECT_EQ(w.line(3), "0");
    EXPECT_EQ(w.line(1), " 1");
}

// An unreadable file is reported and the window still opens as laid out, with an empty snippet.
TEST(StartupFill, AnUnreadableFileIsShownAndTheWindowStillOpens)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root may read any file; the unprivileged run covers this";
    Driver w([] {
        writeBytes("twpref.dat", kStored);
        std::filesystem::permissions("twpref.dat", std::filesystem::perms::owner_write);
    });
    EXPECT_EQ(w.dialogs.errors,
              QStringList("Cannot open file " + QString::fromLocal8Bit(w.folder.file("twpref.dat")) + "."));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "");
    EXPECT_FALSE(w.checked("includeFolderBox"));
    EXPECT_TRUE(w.checked("bgsoundOption"));
    EXPECT_TRUE(w.checked("onlineOption"));
    EXPECT_EQ(w.snippetText(), "");
}

TEST(StartupFill, AFailedFirstSaveIsShownWithTheFieldsAlreadyEmpty)
{
    Driver w([] { std::filesystem::create_directory("twpref.dat"); });
    EXPECT_EQ(w.dialogs.errors, QStringList(shownCannotCreateFile(w.folder.file("twpref.dat"))));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "");
}

// The window's part of the option steps, whose rules the session's own tests hold: each
// control's change reaches the session with the fields as typed, and the widgets then show what
// the session shows. A bare session in the same folder takes the same actions alongside.
struct UserAction {
    const char* name;
    // Both functions must describe the same user step, as the test compares the two sides after
    // each pair.
    std::function<void(Driver&)> onWindow;
    std::function<void(Session&)> onSession;
    // The user typed into the snippet box, which the session then has no word on.
    bool editsTheSnippetByHand = false;
};

// Typing adds to the end of the field's present text, so the typed part is appended to what the
// session holds and the on-line field is passed back unchanged.
void typeIntoLocalField(Session& s, const QByteArray& typed)
{
    s.setFolderFields(s.folderFields().online, s.folderFields().local + typed);
}

// The actions run on one window, so each starts from the state the last one left. Include is on in
// the stored lines, hence the same click first turns it off and then on again. The folder clicks
// must come before Both, which disables those controls until BGsound ends it.
TEST(OptionControls, HandTheirChangesToTheSessionAndShowWhatItShows)
{
    const auto confirmed = [](const QString& /*question*/) { return true; };
    const auto notAsked = [](const QString& /*question*/) {
        ADD_FAILURE() << "asked";
        return false;
    };
    const UserAction actions[] = {
        {"TypeInTheLocalField", [](Driver& w) { w.type("localFolderEdit", "new\\"); },
         [](Session& s) { typeIntoLocalField(s, "new\\"); }},
        {"Online", [](Driver& w) { w.click("onlineOption"); },
         [](Session& s) { s.chooseSource(FolderSource::Online); }},
        {"Local", [](Driver& w) { w.click("localOption"); }, [](Session& s) { s.chooseSource(FolderSource::Local); }},
        {"IncludeOff", [](Driver& w) { w.click("includeFolderBox"); }, [](Session& s) { s.setIncludeFolder(false); }},
        {"IncludeOn", [](Driver& w) { w.click("includeFolderBox"); }, [](Session& s) { s.setIncludeFolder(true); }},
        {"Bgsound", [](Driver& w) { w.click("bgsoundOption"); },
         [&](Session& s) { s.chooseMode(SnippetMode::Bgsound, notAsked); }},
        {"BgsoundAgain", [](Driver& w) { w.click("bgsoundOption"); },
         [&](Session& s) { s.chooseMode(SnippetMode::Bgsound, notAsked); }},
        {"HandEdit",
         [](Driver& w) {
             w.type("snippetEdit", "hand edit");
             EXPECT_TRUE(w.snippetText().contains("hand edit"));
         },
         [](Session&) {}, true},
        {"Embed", [](Driver& w) { w.click("embedOption"); },
         [&](Session& s) { s.chooseMode(SnippetMode::Embed, notAsked); }},
        {"Both", [](Driver& w) { w.click("bothOption"); },
         [&](Session& s) { s.chooseMode(SnippetMode::Both, confirmed); }},
        {"BgsoundEndsBoth", [](Driver& w) { w.click("bgsoundOption"); },
         [&](Session& s) { s.chooseMode(SnippetMode::Bgsound, notAsked); }},
    };
    Driver w(kStored);
    Session twin;
    twin.start();
    QByteArray snippet = twin.takeSnippetText().value_or("");
    for (const UserAction& action : actions) {
        SCOPED_TRACE(action.name);
        action.onWindow(w);
        action.onSession(twin);
        // An empty result means that the session has no new text, so the last one still stands.
        // After the hand edit the expected text is read back from the window, which is why that
        // action checks for itself that the typing arrived.
        if (const auto text = twin.takeSnippetText())
            snippet = *text;
        else if (action.editsTheSnippetByHand)
            snippet = w.snippetText();
        const SessionView& view = twin.view();
        EXPECT_EQ(w.snippetText(), snippet);
        EXPECT_EQ(w.checked("includeFolderBox"), view.includeFolder);
        EXPECT_EQ(w.checked("onlineOption"), view.source == FolderSource::Online);
        EXPECT_EQ(w.checked("localOption"), view.source == FolderSource::Local);
        EXPECT_EQ(w.checked("bgsoundOption"), view.mode == SnippetMode::Bgsound);
        EXPECT_EQ(w.checked("embedOption"), view.mode == SnippetMode::Embed);
        EXPECT_EQ(w.checked("bothOption"), view.mode == SnippetMode::Both);
        for (const char* control : {"includeFolderBox", "onlineOption", "localOption"})
            EXPECT_EQ(w.find(control)->isEnabled(), view.folderControlsEnabled) << control;
        EXPECT_EQ(w.find("openButton")->isVisible(), view.openShown);
        EXPECT_EQ(w.find("exampleButton")->isVisible(), view.exampleShown);
        EXPECT_EQ(w.edit("localFolderEdit")->text().toUtf8(), twin.folderFields().local);
        EXPECT_EQ(w.form->preferenceLines().text(), twin.preferenceLines().text());
        EXPECT_EQ(w.form->windowTitle().toUtf8(), twin.caption());
    }
    // Five mode clicks lead to this single question, asked by Both.
    EXPECT_EQ(w.dialogs.questions, QStringList(kBothQuestion));
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join('\n').toStdString();
}

TEST(BothOption, YesShowsTheScriptAndLocksTheFolderControls)
{
    Driver w(kStored);
    w.click("bothOption");
    EXPECT_EQ(w.dialogs.questions, QStringList(kBothQuestion));
    EXPECT_EQ(w.snippetText(), script("C:\\old\\"));
    EXPECT_FALSE(w.find("includeFolderBox")->isEnabled());
    EXPECT_FALSE(w.find("onlineOption")->isEnabled());
    EXPECT_FALSE(w.find("localOption")->isEnabled());
    EXPECT_FALSE(w.find("openButton")->isVisible());
    // The point is given in the frame and mapped to the client area. childAt returns the visible
    // child found there, which shows that the greyed button stands in the place of the hidden one.
    const QPoint folderButton = w.find("playerFrame")->mapTo(w.clientArea(), QPoint(27, 52));
    EXPECT_EQ(w.clientArea()->childAt(folderButton), w.find("greyedOpenButton"));
    // Both is held as "1", the same value as BGsound, so lines saved in this state would start
    // with BGsound.
    EXPECT_EQ(w.line(5), "1");
    // The script leaves the pieces of the mode chosen before it.
    EXPECT_EQ(w.form->snippet().compose(), embed("C:\\old\\"));
}

// A declined Both keeps the mode that was on, whichever it was.
TEST(BothOption, NoFromEmbedPutsEmbedBack)
{
    Driver w(kStored);
    w.dialogs.confirmAnswer = false;
    w.click("bothOption");
    EXPECT_TRUE(w.checked("embedOption"));
    EXPECT_FALSE(w.checked("bothOption"));
    EXPECT_EQ(w.snippetText(), embed("C:\\old\\"));
    EXPECT_EQ(w.line(5), "2");
    EXPECT_TRUE(w.find("openButton")->isVisible());
}

TEST(BothOption, NoFromBgsoundPutsBgsoundBack)
{
    Driver w;
    w.dialogs.confirmAnswer = false;
    w.click("bothOption");
    EXPECT_TRUE(w.checked("bgsoundOption"));
    // Putting BGsound back applies the mode anew, so the two-space pieces replace the startup
    // ones.
    EXPECT_EQ(w.snippetText(), bgsound(""));
    EXPECT_EQ(w.line(5), "1");
}

TEST(BothOption, ChoosingItTwiceAsksOnce)
{
    Driver w;
    w.click("bothOption");
    w.click("bothOption");
    EXPECT_EQ(w.dialogs.questions.size(), 1);
}

TEST(BothOption, BgsoundEndsItAndUnlocksTheControls)
{
    Driver w;
    w.click("bothOption");
    w.click("bgsoundOption");
    EXPECT_TRUE(w.find("includeFolderBox")->isEnabled());
    EXPECT_TRUE(w.find("localOption")->isEnabled());
    EXPECT_TRUE(w.find("openButton")->isVisible());
    EXPECT_EQ(w.snippetText(), bgsound(""));
}

TEST(ExampleButton, FromFirstStartShowsTheExampleAndUncoversClear)
{
    Driver w;
    w.click("exampleButton");
    EXPECT_EQ(w.snippetText(), tunewick::exampleSnippet());
    EXPECT_TRUE(w.checked("includeFolderBox"));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), QString::fromLatin1(kOnline));
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "\\sounds\\midi\\");
    EXPECT_FALSE(w.find("exampleButton")->isVisible());
    EXPECT_TRUE(w.find("clearButton")->isVisible());
    EXPECT_EQ(w.line(1), "1");
    // The Include step read the on-line field while it was still empty.
    w.click("embedOption");
    EXPECT_EQ(w.snippetText(), embed(""));
}

// Include and On-line are on before the click, so neither option changes, and the prefix taken
// from the file at start stays in use even when Embed composes the text again.
TEST(ExampleButton, WithIncludeAndOnlineAlreadyOnKeepsTheOldPrefix)
{
    Driver w("\r\n1\r\nhttp://old.example/\r\n1\r\nC:\\old\\\r\n2\r\n");
    w.click("exampleButton");
    EXPECT_EQ(w.snippetText(), tunewick::exampleSnippet());
    EXPECT_TRUE(w.checked("bgsoundOption"));
    EXPECT_EQ(w.line(5), "1");
    w.click("embedOption");
    EXPECT_EQ(w.snippetText(), embed("http://old.example/"));
}

// Here the source does change, from Local to On-line, and that step reads the field after the
// example folder has gone in. On a first start the Include step reads it while it is still empty.
TEST(ExampleButton, FromLocalTakesTheExampleOnlineFolder)
{
    Driver w(kStored);
    w.click("exampleButton");
    EXPECT_TRUE(w.checked("onlineOption"));
    EXPECT_EQ(w.line(3), "1");
    w.click("embedOption");
    EXPECT_EQ(w.snippetText(), embed(kOnline));
}

TEST(ExampleButton, EndsBoth)
{
    Driver w;
    w.click("bothOption");
    w.click("exampleButton");
    EXPECT_TRUE(w.checked("bgsoundOption"));
    EXPECT_TRUE(w.find("includeFolderBox")->isEnabled());
    EXPECT_TRUE(w.find("openButton")->isVisible());
    EXPECT_EQ(w.snippetText(), tunewick::exampleSnippet());
}

TEST(ClearButton, AfterExampleBringsTheFieldsBackFromTheFile)
{
    Driver w(kStored);
    w.click("exampleButton");
    w.click("clearButton");
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
    EXPECT_TRUE(w.find("exampleButton")->isVisible());
    // Being visible does not tell which widget is on top at this point; childAt does.
    EXPECT_EQ(w.clientArea()->childAt(140, 352), w.find("exampleButton"));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "http://old.example/");
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "C:\\old\\");
    EXPECT_TRUE(w.checked("localOption"));
    EXPECT_TRUE(w.checked("embedOption"));
    EXPECT_EQ(w.snippetText(), embed("C:\\old\\"));
    // The changes Example made in memory are gone with the reload.
    EXPECT_EQ(w.form->preferenceLines().text(), kStored);
}

TEST(ClearButton, WhileBothIsOnWithStoredBgsoundEndsBoth)
{
    // The first start stored the built-in lines: BGsound, Include on, the example folders.
    Driver w;
    w.click("bothOption");
    w.click("clearButton");
    EXPECT_TRUE(w.checked("bgsoundOption"));
    EXPECT_TRUE(w.find("includeFolderBox")->isEnabled());
    EXPECT_TRUE(w.find("openButton")->isVisible());
    EXPECT_EQ(w.snippetText(), bgsound(kOnline, true));
}

TEST(ClearButton, WhileBothIsOnWithAnotherStoredModeKeepsBoth)
{
    Driver w("\r\n0\r\n\r\n1\r\n\r\nx\r\n");
    w.click("bothOption");
    w.click("clearButton");
    EXPECT_TRUE(w.checked("bothOption"));
    EXPECT_FALSE(w.find("includeFolderBox")->isEnabled());
    EXPECT_FALSE(w.find("openButton")->isVisible());
    EXPECT_EQ(w.snippetText(), "<script code=\"\" end code>");
}

TEST(ClearButton, InAFolderWithoutTheFileSavesTheLinesAsChanged)
{
    Driver w;
    w.click("embedOption");
    std::filesystem::remove("twpref.dat");
    w.click("clearButton");
    EXPECT_TRUE(w.storedFile().endsWith("\r\n2\r\n"));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "");
}

TEST(SaveAsDefault, StoresBothFieldsAndKeepsLinesBeyondFive)
{
    Driver w(kStored + "six\r\nseven");
    w.edit("onlineFolderEdit")->clear();
    w.type("onlineFolderEdit", "http://new.example/");
    w.type("localFolderEdit", "more\\");
    w.click("bgsoundOption");
    w.click("saveDefaultsButton");
    EXPECT_EQ(w.storedFile(), "\r\n1\r\nhttp://new.example/\r\n0\r\nC:\\old\\more\\\r\n1\r\nsix\r\nseven");
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

TEST(SaveAsDefault, AFailingSaveIsShownAndTheWindowStaysAsTheHandlerLeftIt)
{
    Driver w(kStored);
    std::filesystem::permissions("twpref.dat", std::filesystem::perms::owner_read);
    w.type("localFolderEdit", "x");
    w.click("saveDefaultsButton");
    EXPECT_EQ(w.dialogs.errors, QStringList(shownCannotCreateFile(w.folder.file("twpref.dat"))));
    EXPECT_EQ(w.line(4), "C:\\old\\x");
    EXPECT_EQ(w.storedFile(), kStored);
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "C:\\old\\x");
}

TEST(CopyToClipboard, CopiesTheTextAsShownIncludingHandEdits)
{
    Driver w;
    w.click("bothOption");
    auto* snippetEdit = w.snippetEdit();
    // The cursor goes to the end so that the typed comment follows the script instead of landing
    // before or inside it.
    snippetEdit->moveCursor(QTextCursor::End);
    w.type("snippetEdit", "<!-- mine -->");
    w.click("copyButton");
    const QString copied = QGuiApplication::clipboard()->text();
    // The edit box holds line feeds where the composed script has carriage return and line feed,
    // so the copy is converted before the comparison.
    EXPECT_EQ(Driver::fromUiBreaks(copied), script("") + "<!-- mine -->");
    EXPECT_EQ(copied, snippetEdit->toPlainText());
}

TEST(CloseButton, ClosesTheWindowAndSavesNothing)
{
    Driver w(kStored);
    w.click("bgsoundOption");
    w.click("closeButton");
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.storedFile(), kStored);
}

} // namespace

} // namespace tunewick
