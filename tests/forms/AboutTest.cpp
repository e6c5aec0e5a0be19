/*
 * Checks the about window's layout and looks, and how it behaves when opened from the main window.
 * The layout tests show an AboutWindow by itself and compare its controls with a table. The
 * behaviour tests go through showAbout, whose action runs while the window is modal and has to
 * bring about its closing. One AboutWindow serves every showing within a test, so its place and
 * size can be compared from one showing to the next.
 */
#include "forms/AboutWindow.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/UrlRecorder.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct AboutRow {
    const char* name;
    const char* kind;
    QRect geometry; // an empty size: a label that sizes itself to its text
    const char* text;
    const char* toolTip;
    friend void PrintTo(const AboutRow& row, std::ostream* os) { *os << row.name; }
};

class AboutControls : public testing::TestWithParam<AboutRow> {
protected:
    // Labels take their size when the window is first shown.
    AboutControls() { about.show(); }
    AboutWindow about;
};

TEST_P(AboutControls, ControlIsWhereTheLayoutPutsIt)
{
    const AboutRow& row = GetParam();
    QWidget* widget = control(&about, row.name);
    // className() gives the most derived class that has its own Q_OBJECT, so a subclass declaring
    // one would fail here even though the qobject_cast below accepts it.
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    EXPECT_EQ(widget->parentWidget(), &about);
    // QRect::isEmpty() is true when the width or height is below 1. So {64, 16, 0, 0} checks only
    // the corner and that the size equals the size hint, which depends on the font, while Close's
    // {206, 116, 75, 25} is compared whole.
    if (row.geometry.isEmpty()) {
        EXPECT_EQ(widget->pos(), row.geometry.topLeft());
        EXPECT_EQ(widget->size(), widget->sizeHint());
    } else {
        EXPECT_EQ(widget->geometry(), row.geometry);
    }
    const auto* label = qobject_cast<QLabel*>(widget);
    const auto* button = qobject_cast<QPushButton*>(widget);
    EXPECT_EQ(label ? label->text() : button->text(), QString::fromUtf8(row.text));
    EXPECT_EQ(widget->toolTip(), QString::fromLatin1(row.toolTip));
    // Only Close takes the focus.
    EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, button != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    AboutWindow, AboutControls,
    testing::Values(
        AboutRow{"iconLabel", "QLabel", {16, 16, 32, 32}, "", ""},
        AboutRow{"titleLabel", "QLabel", {64, 16, 0, 0}, "Tunewick v1.0", ""},
        AboutRow{"byLabel", "QLabel", {144, 50, 0, 0}, "By", ""},
        AboutRow{"makerLabel", "QLabel", {11, 68, 0, 0}, "Pellmoor   E-Mail:", ""},
        AboutRow{"homePageLink", "QLabel", {14, 89, 0, 0}, "https://www.pellmoor.example/", " Pellmoor On-line "},
        AboutRow{"emailLabel", "QLabel", {118, 68, 0, 0}, "tunewick@pellmoor.example", ""},
        AboutRow{"copyrightLabel", "QLabel", {15, 122, 0, 0}, " Copyright \u00a9 2026 Pellmoor", ""},
        AboutRow{"closeButton", "QPushButton", {206, 116, 75, 25}, "Close", ""}),
    [](const testing::TestParamInfo<AboutRow>& info) { return std::string(info.param.name); });

QColor textColour(QWidget* about, const char* name)
{
    QWidget* label = control(about, name);
    // Style settings are applied to a widget when it is polished, so the palette is read only
    // after that.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

TEST(AboutWindow, LooksAsLaidOut)
{
    AboutWindow about;
    about.show();
    EXPECT_EQ(about.size(), QSize(294, 154));
    EXPECT_EQ(about.windowTitle(), "Pellmoor Tunewick");
    // The four hints are tested as one mask: a single one of them set makes the result non-zero
    // and fails the check. With the next check, this asks for a title bar without buttons.
    EXPECT_FALSE(about.windowFlags()
                 & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                    | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(control<QLabel>(&about, "iconLabel")->pixmap().isNull());
    EXPECT_EQ(textColour(&about, "titleLabel"), QColor(Qt::blue));
    EXPECT_EQ(textColour(&about, "homePageLink"), QColor(Qt::red));
    EXPECT_EQ(textColour(&about, "emailLabel"), QColor(Qt::blue));
    EXPECT_EQ(textColour(&about, "copyrightLabel"), QColor(128, 0, 0));
    const QFont title = control(&about, "titleLabel")->font();
    EXPECT_EQ(title.family(), "Liberation Sans");
    // pixelSize() is -1 for a font whose size was set in points, so this also holds the title to a
    // size given in pixels.
    EXPECT_EQ(title.pixelSize(), 21);
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(control(&about, "homePageLink")->cursor().shape(), Qt::DragMoveCursor);
    // Sized to their texts, no two controls overlap, and all lie inside the window.
    const QList<QWidget*> controls = about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : controls) {
        // Close, for one, covers x 206 to 280 and y 116 to 140 in a window of 294 by 154. A
        // label's extent depends on its text and font, so a longer text can fail here or in the
        // overlap check.
        EXPECT_TRUE(about.rect().contains(a->geometry())) << a->objectName().toStdString();
        for (QWidget* b : controls)
            EXPECT_TRUE(a == b || !a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
    }
}

class AboutFromMainWindow : public testing::Test {
protected:
    // Hands over the fixture's own window, so the tests can inspect the very object that "?"
    // shows.
    AboutFromMainWindow() { w.form->setAboutWindow(&about); }

    // Presses "?" and runs act while the about window is up; true when act ran and the window
    // is closed once "?" returns. A window that never closes hangs here, and the timeout fails it.
    bool showAbout(const std::function<void(QWidget*)>& act)
    {
        // Tells a window that was shown and closed from one that never came up, since about is not
        // visible in either case. The action is registered before the click because the click does
        // not return while the window is modal.
        bool ran = false;
        whenModal([&](QWidget* shown) {
            ran = true;
            act(shown);
        });
        w.click("aboutButton");
        return ran && !about.isVisible();
    }

    MainWindowDriver w;
    AboutWindow about;
};

TEST_F(AboutFromMainWindow, QuestionMarkShowsItModallyOverADisabledMainWindow)
{
    bool modal = false;
    bool exampleStillShown = false;
    QWidget* focused = nullptr;
    EXPECT_TRUE(showAbout([&](QWidget* shown) {
        modal = shown == &about;
        focused = QApplication::focusWidget();
        // A click on the main window, sent as the window system would, does not get through.
        QTest::mouseClick(w.form->windowHandle(), Qt::LeftButton, {},
                          w.clientArea()->mapTo(w.form.get(), QPoint(140, 352)));
        // Example disappears once it has been pressed, so its still being visible shows that the
        // click was held back. It is read before Close is clicked, while the main window is still
        // blocked.
        exampleStillShown = w.find("exampleButton")->isVisible();
        QTest::mouseClick(control(&about, "closeButton"), Qt::LeftButton);
    }));
    EXPECT_TRUE(modal);
    EXPECT_EQ(focused, control(&about, "closeButton"));
    EXPECT_TRUE(exampleStillShown);
    // Closing hides it; it is not destroyed.
    EXPECT_FALSE(about.isVisible());
    // With this attribute Qt would delete the window on closing, but about is a member that the
    // fixture destroys itself.
    EXPECT_FALSE(about.testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(AboutFromMainWindow, EnterSpaceAndCloseCloseItAndEscDoesNot)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        EXPECT_TRUE(showAbout([&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), key); })) << key;
    }
    bool openAfterEsc = false;
    EXPECT_TRUE(showAbout([&](QWidget*) {
        // Sent to the window itself. The state is read straight afterwards, because close() below
        // hides the window in any case and is needed for "?" to return.
        QTest::keyClick(&about, Qt::Key_Escape);
        openAfterEsc = about.isVisible();
        about.close(); // as Alt+F4 does
    }));
    EXPECT_TRUE(openAfterEsc);
}

TEST_F(AboutFromMainWindow, IsCentredFirstAndComesBackWhereAndAsLargeAsItWasLeft)
{
    const QRect moved(40, 50, 340, 200);
    QPoint offCentre;
    EXPECT_TRUE(showAbout([&](QWidget*) {
        // Measured before setGeometry moves the window, so it describes where the first showing
        // put it.
        offCentre = about.geometry().center() - about.screen()->availableGeometry().center();
        about.setGeometry(moved);
        control<QPushButton>(&about, "closeButton")->click();
    }));
    QRect shownAgain;
    EXPECT_TRUE(showAbout([&](QWidget*) {
        shownAgain = about.geometry();
        control<QPushButton>(&about, "closeButton")->click();
    }));
    // manhattanLength() adds the distances across and down, so both share the limit: 3 across and
    // 5 down passes, 5 and 5 does not.
    EXPECT_LE(offCentre.manhattanLength(), 8) << "within the frame's few pixels";
    // Position and size must both last: the window comes back at 340 by 200, not at the 294 by 154
    // it starts with.
    EXPECT_EQ(shownAgain, moved);
}

TEST_F(AboutFromMainWindow, TheLinkOpensTheAddressItShowsAndCloses)
{
    UrlRecorder recorder;
    EXPECT_TRUE(showAbout([&](QWidget*) { QTest::mouseClick(control(&about, "homePageLink"), Qt::LeftButton); }));
    // An ASSERT, because reading opened[0] from an empty list is not allowed.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl(control<QLabel>(&about, "homePageLink")->text()));
}

TEST_F(AboutFromMainWindow, TheLinkWithNoBrowserStillClosesWithoutAMessage)
{
    QWidget* modalAfterClick = nullptr;
    EXPECT_TRUE(showAbout([&](QWidget*) {
        QTest::mouseClick(control(&about, "homePageLink"), Qt::LeftButton);
        modalAfterClick = QApplication::activeModalWidget();
    }));
    // Null also means that the about window is no longer modal itself: it closed within the click,
    // and no message box came up in its place.
    EXPECT_EQ(modalAfterClick, nullptr);
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

} // namespace

} // namespace tunewick
