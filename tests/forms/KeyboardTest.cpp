/*
 * Sends real key events to whichever widget has the focus and checks where the focus goes and what
 * gets pressed. The Keyboard fixture builds the window and activates it first, because Qt reports
 * no focus widget without an active window. On top of it, TabStops starts from a given preference
 * file and EnterKey repeats one check for several buttons. Example and Clear share one place, so
 * several tests depend on which of the two is uncovered.
 */
#include "tests/support/MainWindowDriver.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

QWidget* focused()
{
    // Null when no window of the application is active. The callers use the result unchecked and
    // rely on the fixture's activation.
    return QApplication::focusWidget();
}

// Where Tab (or Shift+Tab) goes from the focus, n times.
QStringList tabs(int n, bool back = false)
{
    QStringList order;
    for (int i = 0; i < n; ++i) {
        // Qt delivers Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        QTest::keyClick(focused(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        // Taken after the move, so the starting widget is in the list only if the focus comes
        // round to it again.
        order << focused()->objectName();
    }
    return order;
}

class Keyboard : public testing::Test {
protected:
    explicit Keyboard(const std::optional<QByteArray>& stored = std::nullopt) : w(stored)
    {
        w.form->activateWindow();
        // EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be used
        // in a constructor. A test therefore runs on even if activation failed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    }

    MainWindowDriver w;
};

struct StoredOptions {
    const char* name;
    const char* stored; // the preference file
    bool both;          // then Both is chosen and confirmed
    QStringList order;  // Tab from localFolderEdit round to localFolderEdit
    friend void PrintTo(const StoredOptions& c, std::ostream* os) { *os << c.name; }
};

class TabStops : public Keyboard, public testing::WithParamInterface<StoredOptions> {
protected:
    // GetParam() already works here: GoogleTest sets the parameter before it constructs the
    // fixture.
    TabStops() : Keyboard(QByteArray(GetParam().stored)) {}
};

// Options checked from the preference file, not by a click: only those are tab stops.
TEST_P(TabStops, OnlyTheCheckedOptionOfEachGroupIsOne)
{
    if (GetParam().both)
        w.button("bothOption")->setChecked(true);
    w.find("localFolderEdit")->setFocus();
    const QStringList order = GetParam().order;
    EXPECT_EQ(tabs(int(order.size())), order);
    // The way back visits the same stops in reverse. Forward A, B, L from L becomes L, B, A; the L
    // in front is the starting point, so it moves to the end: B, A, L.
    QStringList back = order;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "localFolderEdit";
    EXPECT_EQ(tabs(int(back.size()), true), back);
}

// The first two files differ in their fourth and sixth lines, and the expected stops differ to
// match: 1 and 1 go with onlineOption and bgsoundOption, 0 and 2 with localOption and embedOption.
// The list for Both is two stops shorter, without includeFolderBox and a folder option.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, TabStops,
    testing::Values(
        StoredOptions{"BGsoundAndFullUrl",
                      "\r\n0\r\n\r\n1\r\n\r\n1\r\n",
                      false,
                      {"onlineFolderEdit", "includeFolderBox", "copyButton", "closeButton", "bgsoundOption",
                       "exampleButton", "saveDefaultsButton", "snippetEdit", "onlineOption", "localFolderEdit"}},
        StoredOptions{"EmbedAndLocal",
                      "\r\n0\r\n\r\n0\r\n\r\n2\r\n",
                      false,
                      {"onlineFolderEdit", "includeFolderBox", "copyButton", "closeButton", "embedOption",
                       "exampleButton", "saveDefaultsButton", "snippetEdit", "localOption", "localFolderEdit"}},
        // The folder options are disabled while Both is on.
        StoredOptions{"Both",
                      "\r\n1\r\n\r\n0\r\n\r\n2\r\n",
                      true,
                      {"onlineFolderEdit", "copyButton", "closeButton", "bothOption", "exampleButton",
                       "saveDefaultsButton", "snippetEdit", "localFolderEdit"}}),
    [](const testing::TestParamInfo<StoredOptions>& info) { return std::string(info.param.name); });

TEST_F(Keyboard, ArrowsMoveWithinAGroupAndCheckAsTheyGo)
{
    w.find("closeButton")->setFocus();
    EXPECT_EQ(tabs(1), QStringList("bgsoundOption"));
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(focused(), w.find("embedOption"));
    EXPECT_TRUE(w.checked("embedOption"));
    // The arrow key has to make the choice take effect, not merely move the mark.
    EXPECT_EQ(w.line(5), "2");
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(focused(), w.find("bgsoundOption"));
    EXPECT_TRUE(w.checked("bgsoundOption"));
    // The group's tab stop follows the checked option.
    w.button("embedOption")->setChecked(true);
    // Back to the stop before the group, so that one Tab enters it again from the same side.
    w.find("closeButton")->setFocus();
    EXPECT_EQ(tabs(1), QStringList("embedOption"));
}

// Clear lies under Example: reached by Tab, Space would run it unseen and drop hand edits.
TEST_F(Keyboard, ACoveredClearIsNoTabStop)
{
    auto* snippetEdit = w.snippetEdit();
    snippetEdit->setPlainText(QStringLiteral("edited by hand"));
    w.find("localFolderEdit")->setFocus();
    // At start there are ten stops, so 24 steps pass each of them at least twice.
    for (const QString& name : tabs(24)) {
        EXPECT_NE(name, "clearButton");
        EXPECT_TRUE(w.form->findChild<QWidget*>(name)->isVisible()) << name.toStdString();
    }
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(snippetEdit->toPlainText(), "edited by hand");
}

TEST_F(Keyboard, ClearUncoveredByExampleIsOneAndGivesTheFocusBackToExample)
{
    w.find("exampleButton")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Space);
    // Example has to be gone before Clear can be a tab stop, so the rest makes no sense if it
    // still shows.
    ASSERT_FALSE(w.find("exampleButton")->isVisible());
    w.find("snippetEdit")->setFocus();
    // Clear comes after the folder option, where the round would otherwise go on to
    // localFolderEdit.
    EXPECT_EQ(tabs(2), QStringList({"onlineOption", "clearButton"}));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(w.find("exampleButton")->isVisible());
    // The focus is where it shows, on Example that now covers Clear.
    EXPECT_EQ(focused(), w.find("exampleButton"));
}

struct EnterCase {
    const char* button;
    // Key_Return is the main key and Key_Enter the one on the number pad. Qt tells them apart, so
    // both are tried.
    Qt::Key key;
    friend void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.button << " " << c.key; }
};

class EnterKey : public Keyboard, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, PressesTheFocusedPushButton)
{
    // Clear is covered at start; clicking Example uncovers it. The std::string makes this compare
    // text and not pointers.
    if (GetParam().button == std::string("clearButton"))
        w.click("exampleButton");
    QAbstractButton* button = w.button(GetParam().button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, GetParam().key);
    // Exactly one: a key handled in two places would count 2.
    EXPECT_EQ(clicked.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, EnterKey,
    testing::Values(EnterCase{"copyButton", Qt::Key_Return}, EnterCase{"closeButton", Qt::Key_Return},
                    EnterCase{"exampleButton", Qt::Key_Return}, EnterCase{"clearButton", Qt::Key_Enter},
                    EnterCase{"saveDefaultsButton", Qt::Key_Enter}, EnterCase{"copyButton", Qt::Key_Enter}),
    [](const testing::TestParamInfo<EnterCase>& info) {
        // Test names must be unique within the suite. copyButton is there twice, as
        // copyButtonReturn and copyButtonEnter.
        return std::string(info.param.button) + (info.param.key == Qt::Key_Return ? "Return" : "Enter");
    });

TEST_F(Keyboard, EnterInAFieldPressesNothing)
{
    // QLineEdit lets Return go on to its parent, which is how a dialog's default button gets
    // pressed from a field.
    QSignalSpy example(w.button("exampleButton"), &QAbstractButton::clicked);
    w.find("onlineFolderEdit")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(example.count(), 0);
    EXPECT_EQ(focused(), w.find("onlineFolderEdit"));
}

TEST_F(Keyboard, TheFolderFieldsHaveNoLengthLimit)
{
    // QLineEdit stops at 32767 characters unless told otherwise, so a field left at that default
    // would cut this text.
    const QString longText(70000, u'x');
    for (const char* name : {"onlineFolderEdit", "localFolderEdit"}) {
        w.edit(name)->setText(longText);
        EXPECT_EQ(w.edit(name)->text().size(), longText.size()) << name;
        // Typing is checked apart from setText(): a full field refuses further keys. Here 70000
        // becomes 70002.
        QTest::keyClicks(w.edit(name), QStringLiteral("yz"));
        EXPECT_EQ(w.edit(name)->text().size(), longText.size() + 2) << name;
    }
}

} // namespace

} // namespace tunewick
