#include "PlayFormDriver.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Where Tab (or Shift+Tab) goes from the focus, n times.
QStringList tabs(int n, bool back = false)
{
    QStringList order;
    for (int i = 0; i < n; ++i) {
        QTest::keyClick(focused(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        order << focused()->objectName();
    }
    return order;
}

class Keyboard : public testing::Test {
protected:
    explicit Keyboard(const std::optional<QByteArray>& stored = std::nullopt) : w(stored)
    {
        w.form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    }

    PlayFormDriver w;
};

struct StoredOptions {
    const char* name;
    const char* stored; // the preference file
    bool both;          // then Both is chosen and confirmed
    QStringList order;  // Tab from Edit2 round to Edit2
    friend void PrintTo(const StoredOptions& c, std::ostream* os) { *os << c.name; }
};

class TabStops : public Keyboard, public testing::WithParamInterface<StoredOptions> {
protected:
    TabStops() : Keyboard(QByteArray(GetParam().stored)) {}
};

// Options checked from the preference file, not by a click: only those are tab stops.
TEST_P(TabStops, OnlyTheCheckedOptionOfEachGroupIsOne)
{
    if (GetParam().both)
        w.button("RadioButton3")->setChecked(true);
    w.find("Edit2")->setFocus();
    const QStringList order = GetParam().order;
    EXPECT_EQ(tabs(int(order.size())), order);
    QStringList back = order;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "Edit2";
    EXPECT_EQ(tabs(int(back.size()), true), back);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, TabStops,
                         testing::Values(StoredOptions{"BGsoundAndFullUrl",
                                                       "\r\n0\r\n\r\n1\r\n\r\n1\r\n",
                                                       false,
                                                       {"Edit1", "CheckBox1", "Apply", "Cancel", "RadioButton1",
                                                        "Example", "SaveDefault", "Memo1", "RadioButton4", "Edit2"}},
                                         StoredOptions{"EmbedAndLocal",
                                                       "\r\n0\r\n\r\n0\r\n\r\n2\r\n",
                                                       false,
                                                       {"Edit1", "CheckBox1", "Apply", "Cancel", "RadioButton2",
                                                        "Example", "SaveDefault", "Memo1", "RadioButton5", "Edit2"}},
                                         // The folder options are disabled while Both is on.
                                         StoredOptions{"Both",
                                                       "\r\n1\r\n\r\n0\r\n\r\n2\r\n",
                                                       true,
                                                       {"Edit1", "Apply", "Cancel", "RadioButton3", "Example",
                                                        "SaveDefault", "Memo1", "Edit2"}}),
                         [](const testing::TestParamInfo<StoredOptions>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Keyboard, ArrowsMoveWithinAGroupAndCheckAsTheyGo)
{
    w.find("Cancel")->setFocus();
    EXPECT_EQ(tabs(1), QStringList("RadioButton1"));
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(focused(), w.find("RadioButton2"));
    EXPECT_TRUE(w.checked("RadioButton2"));
    EXPECT_EQ(w.line(5), "2");
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(focused(), w.find("RadioButton1"));
    EXPECT_TRUE(w.checked("RadioButton1"));
    // The group's tab stop follows the checked option.
    w.button("RadioButton2")->setChecked(true);
    w.find("Cancel")->setFocus();
    EXPECT_EQ(tabs(1), QStringList("RadioButton2"));
}

// Clear lies under Example: reached by Tab, Space would run it unseen and drop hand edits.
TEST_F(Keyboard, ACoveredClearIsNoTabStop)
{
    auto* memo = control<QPlainTextEdit>(w.form.get(), "Memo1");
    memo->setPlainText(QStringLiteral("edited by hand"));
    w.find("Edit2")->setFocus();
    for (const QString& name : tabs(24)) {
        EXPECT_NE(name, "Button1");
        EXPECT_TRUE(w.form->findChild<QWidget*>(name)->isVisible()) << name.toStdString();
    }
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_EQ(memo->toPlainText(), "edited by hand");
}

TEST_F(Keyboard, ClearUncoveredByExampleIsOneAndGivesTheFocusBackToExample)
{
    w.find("Example")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Space);
    ASSERT_FALSE(w.find("Example")->isVisible());
    w.find("Memo1")->setFocus();
    EXPECT_EQ(tabs(2), QStringList({"RadioButton4", "Button1"}));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(w.find("Example")->isVisible());
    // The focus is where it shows, on Example that now covers Clear.
    EXPECT_EQ(focused(), w.find("Example"));
}

struct EnterCase {
    const char* button;
    Qt::Key key;
    friend void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.button << " " << c.key; }
};

class EnterKey : public Keyboard, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, PressesTheFocusedPushButton)
{
    if (GetParam().button == std::string("Button1"))
        w.click("Example");
    QAbstractButton* button = w.button(GetParam().button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, GetParam().key);
    EXPECT_EQ(clicked.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, EnterKey,
                         testing::Values(EnterCase{"Apply", Qt::Key_Return}, EnterCase{"Cancel", Qt::Key_Return},
                                         EnterCase{"Example", Qt::Key_Return}, EnterCase{"Button1", Qt::Key_Enter},
                                         EnterCase{"SaveDefault", Qt::Key_Enter}, EnterCase{"Apply", Qt::Key_Enter}),
                         [](const testing::TestParamInfo<EnterCase>& info) {
                             return std::string(info.param.button)
                                 + (info.param.key == Qt::Key_Return ? "Return" : "Enter");
                         });

TEST_F(Keyboard, EnterInAFieldPressesNothing)
{
    QSignalSpy example(w.button("Example"), &QAbstractButton::clicked);
    w.find("Edit1")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(example.count(), 0);
    EXPECT_EQ(focused(), w.find("Edit1"));
}

TEST_F(Keyboard, TheFolderFieldsHaveNoLengthLimit)
{
    const QString longText(70000, u'x');
    for (const char* name : {"Edit1", "Edit2"}) {
        w.edit(name)->setText(longText);
        EXPECT_EQ(w.edit(name)->text().size(), longText.size()) << name;
        QTest::keyClicks(w.edit(name), QStringLiteral("yz"));
        EXPECT_EQ(w.edit(name)->text().size(), longText.size() + 2) << name;
    }
}

} // namespace

} // namespace tunewick
