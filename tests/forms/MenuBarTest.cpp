/*
 * Checks the main window's menu bar: its entries and shortcuts, its place above the client area,
 * and that a command does what its button does. A test looks an action up by name, triggers it or
 * presses its key, and reads the effect from the fake dialogs, the recording player, the clipboard
 * or the widgets. Other tests walk the window through its states and compare which commands are
 * enabled. The shortcut tests repeat the key presses from the controls that can hold the focus, as
 * a field might keep a key for itself.
 */
#include "forms/AboutWindow.h"
#include "forms/PlayerButtons.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace tunewick {

namespace {

// Throws when the name is unknown, so the test fails with that name instead of crashing on a null
// pointer.
QAction* action(MainWindowDriver& w, const char* name)
{
    auto* found = w.form->findChild<QAction*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no action ") + name);
    return found;
}

// A window whose player makes no sound and opens anything.
class MenuWindow : public testing::Test {
public:
    MenuWindow()
    {
        control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
        w.form->setAboutWindow(&about);
        // An exporter that returns at once. One has to be set, as the export command stays
        // disabled without it.
        w.form->setWebAudioExporter([](const WebAudioExport&, const ExportProgress&) {});
    }
    // Sets the file dialog's answer before the click that asks for it. Whether the file opens is
    // up to the player, through its opens flag.
    void open(const char* name = "song.mid")
    {
        w.dialogs.nextSoundFile = FilePath(w.folder.file(name));
        w.click("openButton");
    }
    QToolButton* playerButton(const char* name) const { return control<QToolButton>(w.find("playerButtons"), name); }

    // Outlives the window that plays through it.
    std::unique_ptr<RecordingPlayer> recording = std::make_unique<RecordingPlayer>();
    RecordingPlayer* player = recording.get();
    MainWindowDriver w;
    AboutWindow about;
};

struct MenuRow {
    const char* title;
    QStringList items; // text, then "\t" and the shortcut where there is one; "-" a separator
};

// Turns each menu into lines of the same form as the table, so one comparison covers order, text,
// separators and shortcuts. For example, the first File entry becomes its text, a tab and Ctrl+O.
TEST_F(MenuWindow, MenusAreAsListedWithMnemonicsAndShortcuts)
{
    const MenuRow expected[] = {
        {"&File",
         {"&Open Sound File…\tCtrl+O", "&Export Web Audio…\tCtrl+E", "Test in &Browser", "-", "&Save Defaults\tCtrl+S",
          "-", "&Quit\tCtrl+Q"}},
        {"&Player", {"&Play\tF5", "P&ause\tF6", "&Stop\tF7", "-", "Sound&font"}},
        {"&Snippet", {"&Copy to Clipboard", "&Example", "C&lear", "&Web Audio Snippet"}},
        {"&Help", {"&Home Page", "&About Tunewick"}},
    };
    auto* bar = control<QMenuBar>(w.form.get(), "menuBar");
    ASSERT_EQ(w.form->menuBar(), bar);
    const QList<QAction*> menus = bar->actions();
    // Has to hold before the loop, which uses the menu's index on the table as well.
    ASSERT_EQ(menus.size(), std::size(expected));
    for (qsizetype m = 0; m < menus.size(); ++m) {
        EXPECT_EQ(menus[m]->text(), QString::fromUtf8(expected[m].title));
        QStringList items;
        // Begins anew with each menu, since a mnemonic must be unique within its own menu. That is
        // why Clear is marked at its l: Copy has already taken the c.
        QSet<QChar> mnemonics;
        for (QAction* item : menus[m]->menu()->actions()) {
            if (item->isSeparator()) {
                items << "-";
                continue;
            }
            const QString shortcut = item->shortcut().toString();
            items << item->text() + (shortcut.isEmpty() ? QString() : u'\t' + shortcut);
            const qsizetype amp = item->text().indexOf(u'&');
            // Without a mark the index would be -1, and the next line would take the text's first
            // letter for a mnemonic.
            ASSERT_GE(amp, 0) << item->text().toStdString();
            EXPECT_FALSE(mnemonics.contains(item->text()[amp + 1].toLower())) << item->text().toStdString();
            mnemonics << item->text()[amp + 1].toLower();
        }
        EXPECT_EQ(items, expected[m].items);
    }
}

TEST_F(MenuWindow, SitsAboveTheClientAreaWhichKeepsItsSizeAndControls)
{
    QMenuBar* bar = w.form->menuBar();
    ASSERT_GT(bar->height(), 0);
    // 382 is the width of the client area, so the bar spans it exactly.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 382, bar->height()));
    EXPECT_EQ(w.clientArea()->geometry(), QRect(0, bar->height(), 382, 375));
    // The window grows by the bar's height while the client area keeps its 382 by 375.
    EXPECT_EQ(w.form->size(), QSize(382, 375 + bar->height()));
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(w.form->minimumSize(), w.form->maximumSize());
    // Seen from the window, every control has moved down by the bar and nothing else.
    EXPECT_EQ(w.find("exampleButton")->mapTo(w.form.get(), QPoint(0, 0)), QPoint(110, 340 + bar->height()));
    // The point lies 30 to the right of and 12 below the button's corner at 110, 340. Finding the
    // button there shows that nothing covers it.
    EXPECT_EQ(w.form->childAt(140, 352 + bar->height()), w.find("exampleButton"));
    EXPECT_EQ(w.find("onlineFolderFrame")->mapTo(w.form.get(), QPoint(0, 0)), QPoint(15, 10 + bar->height()));
}

// Each command, and what its handler visibly does.
struct CommandCase {
    const char* name;
    const char* action;
    // Brings the window into the state the command needs; it may be empty.
    std::function<void(MenuWindow&)> before;
    std::function<void(MenuWindow&)> check;
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class MenuCommand : public MenuWindow, public testing::WithParamInterface<CommandCase> {};

TEST_P(MenuCommand, RunsTheHandlerOfItsButton)
{
    const CommandCase& c = GetParam();
    // Calling an empty std::function would throw, so the cases without preparation are passed
    // over.
    if (c.before)
        c.before(*this);
    action(w, c.action)->trigger();
    c.check(*this);
}

// Stands for "no preparation" in the table below.
const auto nothing = std::function<void(MenuWindow&)>();

INSTANTIATE_TEST_SUITE_P(
    Commands, MenuCommand,
    testing::Values(
        CommandCase{"OpenSoundFile", "openSoundFileAction", nothing,
                    [](MenuWindow& t) { EXPECT_EQ(t.w.dialogs.chooseSoundFileCalls, 1); }},
        CommandCase{"ExportWebAudio", "exportWebAudioAction", [](MenuWindow& t) { t.open(); },
                    [](MenuWindow& t) {
                        // Shows that the command got as far as the save dialog, with the name made
                        // from the opened song.mid.
                        auto& w = t.w;
                        EXPECT_EQ(w.dialogs.proposedExports,
                                  QStringList(QString::fromLocal8Bit(w.folder.file("song.mp3"))));
                    }},
        CommandCase{"SaveDefaults", "saveDefaultsAction",
                    [](MenuWindow& t) { t.w.edit("onlineFolderEdit")->setText("http://saved.example/"); },
                    [](MenuWindow& t) { EXPECT_TRUE(t.w.storedFile().contains("http://saved.example/")); }},
        CommandCase{"Quit", "quitAction", nothing, [](MenuWindow& t) { EXPECT_FALSE(t.w.form->isVisible()); }},
        CommandCase{"Play", "playAction", [](MenuWindow& t) { t.open(); },
                    [](MenuWindow& t) { EXPECT_EQ(t.player->calls.last(), "play"); }},
        CommandCase{"Pause", "pauseAction",
                    [](MenuWindow& t) {
                        // Pause and Stop are tried while the sound plays, so it is opened and
                        // started first.
                        t.open();
                        t.w.click("playButton");
                    },
                    [](MenuWindow& t) {
                        EXPECT_EQ(t.player->calls.last(), "pause");
                        EXPECT_TRUE(t.playerButton("pauseButton")->isEnabled()) << "Pause stays, to go on";
                    }},
        CommandCase{"Stop", "stopAction",
                    [](MenuWindow& t) {
                        t.open();
                        t.w.click("playButton");
                    },
                    [](MenuWindow& t) {
                        // Stop reaches the player as a pause too, so the last call cannot tell the
                        // two commands apart. The state of the Pause button can: enabled after
                        // Pause, disabled after Stop.
                        EXPECT_EQ(t.player->calls.last(), "pause");
                        EXPECT_FALSE(t.playerButton("pauseButton")->isEnabled()) << "Stop leaves only Play";
                    }},
        CommandCase{"CopyToClipboard", "copyToClipboardAction",
                    [](MenuWindow&) { QApplication::clipboard()->setText(QStringLiteral("before")); },
                    [](MenuWindow&) { EXPECT_TRUE(QApplication::clipboard()->text().startsWith("<bgsound src=")); }},
        CommandCase{"Example", "exampleAction", nothing,
                    [](MenuWindow& t) {
                        auto& w = t.w;
                        EXPECT_EQ(w.snippetText(), exampleSnippet());
                        EXPECT_FALSE(w.find("exampleButton")->isVisible());
                    }},
        CommandCase{"Clear", "clearAction", [](MenuWindow& t) { t.w.click("exampleButton"); },
                    [](MenuWindow& t) {
                        auto& w = t.w;
                        EXPECT_TRUE(w.find("exampleButton")->isVisible());
                        EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
                        // As the button leaves it.
                        const QByteArray byMenu = w.snippetText();
                        // Goes the same round again with the buttons, and the snippet must come
                        // out as the menu left it. The comparison with the example afterwards
                        // makes sure that something was cleared at all.
                        w.click("exampleButton");
                        w.click("clearButton");
                        EXPECT_EQ(byMenu, w.snippetText());
                        EXPECT_NE(byMenu, exampleSnippet());
                    }},
        CommandCase{"About", "aboutAction",
                    [](MenuWindow& t) {
                        // Arranged before the trigger, because the command does not return while
                        // the modal window is open. The click on its close button is what lets the
                        // test go on.
                        whenModal([&t](QWidget* shown) {
                            EXPECT_EQ(shown, &t.about);
                            control<QPushButton>(shown, "closeButton")->click();
                        });
                    },
                    [](MenuWindow& t) { EXPECT_FALSE(t.about.isVisible()); }}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(MenuWindow, HomePageOpensTheAboutWindowsAddress)
{
    UrlRecorder recorder;
    action(w, "homePageAction")->trigger();
    EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl(about.homePage())}));
    // The address is taken from the About window without showing it.
    EXPECT_FALSE(about.isVisible());
}

TEST_F(MenuWindow, AnErrorInACommandGoesToTheErrorDisplay)
{
    // A folder where the preference file should go: saving fails as from the button.
    w.dialogs.errors.clear();
    // The file has to go first, as mkdir fails when the name is taken.
    QFile::remove(QString::fromLocal8Bit(w.folder.file("twpref.dat")));
    QDir().mkdir(QString::fromLocal8Bit(w.folder.file("twpref.dat")));
    action(w, "saveDefaultsAction")->trigger();
    ASSERT_EQ(w.dialogs.errors.size(), 1);
    EXPECT_TRUE(w.dialogs.errors[0].endsWith(u'.'));
    w.click("saveDefaultsButton");
    EXPECT_EQ(w.dialogs.errors.size(), 2);
    // Menu and button must report the same failure in the same words.
    EXPECT_EQ(w.dialogs.errors[1], w.dialogs.errors[0]);
}

TEST_F(MenuWindow, OpenIsUnavailableWhileBothIsOn)
{
    QAction* openCommand = action(w, "openSoundFileAction");
    EXPECT_TRUE(openCommand->isEnabled());
    w.click("bothOption");
    EXPECT_FALSE(openCommand->isEnabled());
    // A disabled action ignores trigger(), so the file dialog is not asked.
    openCommand->trigger();
    EXPECT_EQ(w.dialogs.chooseSoundFileCalls, 0);
    w.click("embedOption");
    EXPECT_TRUE(openCommand->isEnabled());
}

TEST_F(MenuWindow, PlayerCommandsAreEnabledExactlyAsTheButtons)
{
    // Compares the three commands with their buttons. The step's name goes into the message, since
    // the same check runs after many steps.
    const auto same = [this](const char* step) {
        for (const auto& [button, command] :
             {std::pair{"playButton", "playAction"}, std::pair{"pauseButton", "pauseAction"},
              std::pair{"stopButton", "stopAction"}})
            EXPECT_EQ(action(w, command)->isEnabled(), playerButton(button)->isEnabled())
                << button << " after " << step;
    };
    same("start");
    open();
    same("open");
    // Pause comes twice, to pause and then go on. The final Play leaves the sound playing for the
    // end that follows.
    for (const char* button : {"playButton", "pauseButton", "pauseButton", "stopButton", "playButton"}) {
        w.click(button);
        same(button);
    }
    // Has the player report that the sound ended by itself, a change no button caused.
    player->finish();
    same("the end");
    player->opens = false;
    open("bad.mid");
    same("a failed open");
}

TEST_F(MenuWindow, ShortcutsReachTheirCommandsFromAnEditAndLeaveTextEditingAlone)
{
    w.form->activateWindow();
    // Shortcuts work in the active window, so the key presses below need this first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    open();
    w.edit("onlineFolderEdit")->setFocus();
    w.edit("onlineFolderEdit")->setText("http://keys.example/");
    QTest::keyClick(w.edit("onlineFolderEdit"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w.storedFile().contains("http://keys.example/"));
    QTest::keyClick(w.edit("onlineFolderEdit"), Qt::Key_O, Qt::ControlModifier);
    // The first call came from open(), the second from the key.
    EXPECT_EQ(w.dialogs.chooseSoundFileCalls, 2);
    auto* snippetEdit = w.snippetEdit();
    snippetEdit->setFocus();
    QTest::keyClick(snippetEdit, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w.dialogs.proposedExports.size(), 1);
    // Select all and copy still belong to the text.
    QTest::keyClick(snippetEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(snippetEdit, Qt::Key_C, Qt::ControlModifier);
    // The two keys after Ctrl+E select the text and copy it, so the clipboard must hold the whole
    // snippet. Had the menu taken either key, it would not.
    EXPECT_EQ(QApplication::clipboard()->text(), snippetEdit->toPlainText());
    // Comes last, as it closes the window.
    QTest::keyClick(snippetEdit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w.form->isVisible());
}

TEST_F(MenuWindow, ExampleAndClearActOnlyWhileTheirButtonShows)
{
    auto* snippetEdit = w.snippetEdit();
    QAction* example = action(w, "exampleAction");
    QAction* clear = action(w, "clearAction");
    EXPECT_TRUE(example->isEnabled());
    EXPECT_FALSE(clear->isEnabled()) << "Clear lies under Example";
    // Marks the snippet by hand: a handler that ran in spite of the disabled command would
    // overwrite this text.
    snippetEdit->setPlainText(QStringLiteral("edited by hand"));
    clear->trigger();
    EXPECT_EQ(snippetEdit->toPlainText(), "edited by hand");
    EXPECT_TRUE(w.find("exampleButton")->isVisible());

    w.click("exampleButton");
    EXPECT_FALSE(example->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    snippetEdit->setPlainText(QStringLiteral("edited again"));
    example->trigger();
    EXPECT_EQ(snippetEdit->toPlainText(), "edited again");

    // Now that its button shows, the same command does act, and the two swap places again.
    clear->trigger();
    EXPECT_TRUE(w.find("exampleButton")->isVisible());
    EXPECT_TRUE(example->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
}

// Every control that can hold the focus, the one the window starts with included.
const char* const kFocusable[]
    = {"localFolderFrame",   "localFolderEdit", "onlineFolderEdit", "includeFolderBox", "copyButton",
       "closeButton",        "bgsoundOption",   "embedOption",      "bothOption",       "exampleButton",
       "saveDefaultsButton", "snippetEdit",     "onlineOption",     "localOption",      "clearButton"};

// Guards the table against a control added later: one that can take the focus but is not listed
// fails here, as the shortcut tests would pass it over.
TEST_F(MenuWindow, TheShortcutTableHoldsEveryControlThatTakesTheFocus)
{
    w.click("exampleButton"); // Clear takes the focus only uncovered
    for (QWidget* widget : w.form->findChildren<QWidget*>()) {
        // Asks about visibility relative to the form, so a control hidden within it is skipped
        // whether or not the form itself is on screen.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled() || !widget->isVisibleTo(w.form.get()))
            continue;
        EXPECT_NE(std::find(std::begin(kFocusable), std::end(kFocusable), widget->objectName()), std::end(kFocusable))
            << widget->objectName().toStdString();
    }
}

class MenuShortcut : public MenuWindow, public testing::WithParamInterface<const char*> {};

// A line edit keeps Ctrl+E (end of line) and Ctrl+U for itself on X11: the shortcut must still
// reach the menu. The commands are cut off from their handlers, so only the routing is tested.
TEST_P(MenuShortcut, EveryShortcutActsFromTheControl)
{
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    // Clear lies under Example until that is clicked, and a hidden button cannot take the focus.
    // The parameter is made a string so that the text is compared, not the pointer.
    if (std::string(GetParam()) == "clearButton")
        w.click("exampleButton");
    QWidget* focus = w.find(GetParam());
    QList<QAction*> commands;
    for (QAction* command : w.form->findChildren<QAction*>())
        if (!command->shortcut().isEmpty()) {
            // Cuts just the connections to the form; the spy below connects on its own and still
            // sees the signal. Otherwise Quit would close the window in the middle of the loop.
            QObject::disconnect(command, &QAction::triggered, w.form.get(), nullptr);
            // A disabled command does not answer its shortcut, and some are disabled in the state
            // this test starts from.
            command->setEnabled(true);
            commands << command;
        }
    // Ctrl with O, E, S and Q, and the keys F5 to F7. The count keeps the loop below from passing
    // with too few commands.
    ASSERT_EQ(commands.size(), 7);
    focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus);
    for (QAction* command : commands) {
        const QSignalSpy triggered(command, &QAction::triggered);
        QTest::keySequence(focus, command->shortcut());
        // Exactly one: none means that the control kept the key or that two actions claim it.
        EXPECT_EQ(triggered.count(), 1) << command->shortcut().toString().toStdString() << " from " << GetParam();
        // The focus must stay put, or the next key would be tried from another control.
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, MenuShortcut, testing::ValuesIn(kFocusable),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(MenuWindow, ExportByKeyFromAFolderField)
{
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    open();
    for (const char* field : {"onlineFolderEdit", "localFolderEdit"}) {
        w.edit(field)->setText(QStringLiteral("abc"));
        w.edit(field)->setFocus();
        // Between the first and second of three characters. Had the field taken Ctrl+E as "end of
        // line", the cursor would be at 3 afterwards.
        w.edit(field)->setCursorPosition(1);
        QTest::keyClick(w.edit(field), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(w.edit(field)->cursorPosition(), 1) << field;
    }
    // One save dialog for each of the two fields.
    EXPECT_EQ(w.dialogs.proposedExports.size(), 2);
}

// Keys no text field takes for itself, whatever the platform's bindings: the player's commands
// leave typing alone.
TEST(PlayerKeys, AreNoneATextFieldUses)
{
    QLineEdit line(QStringLiteral("some text"));
    line.setCursorPosition(4);
    QPlainTextEdit text(QStringLiteral("some\ntext"));
    for (const char* key : {"F5", "F6", "F7"})
        for (QWidget* field : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&text)}) {
            const QKeySequence sequence(QString::fromLatin1(key));
            // Qt sends this event to the focused widget before it looks for a shortcut. A widget
            // that accepts it gets the key as ordinary input, and the shortcut does not fire.
            QKeyEvent override(QEvent::ShortcutOverride, sequence[0].key(), sequence[0].keyboardModifiers());
            // A new event starts out accepted, so this is cleared first; otherwise a field that
            // does nothing with the key would seem to claim it.
            override.ignore();
            QApplication::sendEvent(field, &override);
            EXPECT_FALSE(override.isAccepted()) << key << " in " << field->metaObject()->className();
        }
}

} // namespace

} // namespace tunewick
