/*
 * Shows the main window with a fake for the dialogs and a recording player, then compares its
 * widgets with what the layout prescribes: class, parent, place, text, stacking, colours and tab
 * order. The table test builds a new window for each row, while the other tests look at relations
 * between controls. Some controls overlap on purpose, so a position alone does not settle what the
 * user sees or hits; that also takes the stacking order, which follows the order of creation.
 * Coordinates are relative to the parent widget, and clicks are given relative to the client area.
 */
#include "forms/MainWindow.h"

#include "tests/support/FakeDialogs.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace tunewick {

namespace {

struct ControlRow {
    const char* name;
    // The class name from the meta-object, with its namespace: "tunewick::PlayerButtons", but
    // plain "QFrame" for Qt's own.
    const char* kind;
    const char* parent;
    // Relative to the parent, so a control inside a frame starts counting from that frame's
    // corner.
    QRect geometry; // an empty size: a label that sizes itself to its text
    const char* text;
    const char* toolTip;
    friend void PrintTo(const ControlRow& row, std::ostream* os) { *os << row.name; }
};

QString textOf(QWidget* widget)
{
    // QAbstractButton covers push buttons, tool buttons, radio buttons and check boxes alike.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* textBox = qobject_cast<QPlainTextEdit*>(widget))
        return textBox->toPlainText();
    // Frames and other widgets without text. A null string equals the "" in their rows.
    return {};
}

class Window : public testing::Test {
protected:
    // Shown before any test body runs, since isVisible() is false for the children of a window
    // that is not shown.
    Window() { form.show(); }
    QWidget* find(const char* name) { return control(&form, name); }
    // The controls' coordinates are relative to the client area, whatever bars sit around it.
    QWidget* client() { return find("clientArea"); }

    // The order matters: members are constructed from the top down and destroyed from the bottom
    // up, so the fakes handed to form exist before it and outlive it. Keep form last.
    TempFolder folder;
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form{dialogs, player};
};

class ControlTable : public Window, public testing::WithParamInterface<ControlRow> {};

TEST_P(ControlTable, ControlIsWhereTheLayoutPutsIt)
{
    const ControlRow& row = GetParam();
    QWidget* widget = find(row.name);
    // An exact match: a subclass with a meta-object of its own would fail here, which is why
    // SnippetEdit has its own name in the table.
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
    // Zero width or height counts as empty, as in statusLabel's {15, 15, 0, 0}. Only its position
    // is fixed; its size depends on the font and is compared with the size hint.
    if (row.geometry.isEmpty()) {
        EXPECT_EQ(widget->pos(), row.geometry.topLeft());
        EXPECT_EQ(widget->size(), widget->sizeHint());
    } else {
        EXPECT_EQ(widget->geometry(), row.geometry);
    }
    EXPECT_EQ(textOf(widget), QString::fromLatin1(row.text));
    EXPECT_EQ(widget->toolTip(), QString::fromLatin1(row.toolTip));
    // Being covered does not matter to isVisible(), so clearButton passes although exampleButton
    // lies on top of it.
    EXPECT_TRUE(widget->isVisible());
    // This holds for greyedOpenButton too: it is enabled, whatever its tooltip says.
    EXPECT_TRUE(widget->isEnabled());
}

// Some rows share a place. clearButton and exampleButton have the same rectangle, and openButton
// covers greyedOpenButton, which is one pixel narrower. folderChoiceLine is 50 high in a frame of
// 25: the parent clips what is painted, not the geometry. playerButtons is a child of clientArea,
// not of playerFrame, so its 265, 115 means 50, 40 inside that frame.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, ControlTable,
    testing::Values(
        ControlRow{"aboutButton", "QToolButton", "clientArea", {180, 340, 25, 25}, "?", " About "},
        ControlRow{"clearButton", "QPushButton", "clientArea", {110, 340, 65, 25}, "Clear", ""},
        ControlRow{"localFolderFrame", "QFrame", "clientArea", {15, 55, 185, 55}, "", ""},
        ControlRow{"localFolderEdit", "QLineEdit", "localFolderFrame", {15, 20, 155, 21}, "", ""},
        ControlRow{"onlineFolderFrame", "QFrame", "clientArea", {15, 10, 350, 50}, "", ""},
        ControlRow{"onlineFolderEdit", "QLineEdit", "onlineFolderFrame", {15, 15, 320, 21}, "", ""},
        ControlRow{"includeFolderBox", "QCheckBox", "clientArea", {30, 3, 105, 17}, "Include Directory", ""},
        ControlRow{"playerFrame", "QFrame", "clientArea", {215, 75, 150, 80}, "", ""},
        ControlRow{"greyedOpenButton", "QToolButton", "playerFrame", {15, 40, 24, 25}, "", " Button disabled "},
        ControlRow{"statusLabel", "QLabel", "playerFrame", {15, 15, 0, 0}, "No media loaded...", ""},
        ControlRow{"openButton", "QToolButton", "playerFrame", {15, 40, 25, 25}, "", ""},
        ControlRow{"playerButtons", "tunewick::PlayerButtons", "clientArea", {265, 115, 85, 25}, "", ""},
        ControlRow{"playerCaption", "QLabel", "clientArea", {230, 69, 40, 15}, " Player", ""},
        ControlRow{"copyButton", "QPushButton", "clientArea", {260, 340, 106, 25}, "Copy to Clipboard", ""},
        ControlRow{"closeButton", "QPushButton", "clientArea", {210, 340, 45, 25}, "Close", ""},
        ControlRow{"modeFrame", "QFrame", "clientArea", {15, 125, 185, 30}, "", ""},
        ControlRow{"bgsoundOption", "QRadioButton", "modeFrame", {4, 9, 65, 12}, "BGsound", ""},
        ControlRow{"embedOption", "QRadioButton", "modeFrame", {74, 9, 55, 12}, "Embed", ""},
        ControlRow{"bothOption", "QRadioButton", "modeFrame", {135, 9, 45, 12}, "Both", ""},
        ControlRow{"exampleButton", "QPushButton", "clientArea", {110, 340, 65, 25}, "Example", ""},
        ControlRow{"saveDefaultsButton", "QPushButton", "clientArea", {15, 340, 91, 25}, "SaveAs Default", ""},
        ControlRow{"snippetFrame", "QFrame", "clientArea", {15, 169, 350, 160}, "", ""},
        // The start-up fill has already composed the first snippet.
        ControlRow{"snippetEdit",
                   "tunewick::SnippetEdit",
                   "snippetFrame",
                   {15, 15, 320, 130},
                   R"(<bgsound src="" loop="1">)",
                   ""},
        ControlRow{"snippetCaption", "QLabel", "clientArea", {30, 163, 57, 15}, " Html code", ""},
        ControlRow{"folderChoiceFrame", "QFrame", "clientArea", {15, 50, 183, 25}, "", ""},
        ControlRow{"folderChoiceLine", "QFrame", "folderChoiceFrame", {0, 0, 2, 50}, "", ""},
        ControlRow{"onlineOption", "QRadioButton", "folderChoiceFrame", {15, 3, 95, 17}, "Full On-Line Url", ""},
        ControlRow{"localOption", "QRadioButton", "folderChoiceFrame", {126, 3, 50, 17}, "Local", ""}),
    [](const testing::TestParamInfo<ControlRow>& info) { return std::string(info.param.name); });

TEST_F(Window, IsAFixedSizeWindowWithCaptionAndIcon)
{
    EXPECT_EQ(client()->size(), QSize(382, 375));
    // Bars may add height above the client area only. If they take h pixels, the form is 382 by
    // 375 + h.
    EXPECT_EQ(form.size(), client()->size() + QSize(0, client()->y()));
    // Equal minimum and maximum are what keep the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.minimumSize(), form.size());
    EXPECT_EQ(form.windowTitle(), " Tunewick - Pellmoor");
    EXPECT_FALSE(form.windowIcon().isNull());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(Window, ChildrenAreStackedInCreationOrder)
{
    QStringList stacking;
    // Qt keeps children in stacking order, the last one on top, and raise() or lower() moves them
    // in this list. exampleButton is twelfth and so lies above clearButton, the second.
    for (QObject* child : client()->children())
        if (child->isWidgetType())
            stacking << child->objectName();
    EXPECT_EQ(
        stacking,
        QStringList({"aboutButton", "clearButton", "localFolderFrame", "onlineFolderFrame", "includeFolderBox",
                     "playerFrame", "playerButtons", "playerCaption", "copyButton", "closeButton", "modeFrame",
                     "exampleButton", "saveDefaultsButton", "snippetFrame", "snippetCaption", "folderChoiceFrame"}));
    QStringList inPlayerFrame;
    // Unfiltered, so a child that is no widget would show up here as well. openButton comes last
    // and therefore covers greyedOpenButton.
    for (QObject* child : find("playerFrame")->children())
        inPlayerFrame << child->objectName();
    EXPECT_EQ(inPlayerFrame, QStringList({"greyedOpenButton", "statusLabel", "openButton"}));
}

TEST_F(Window, StartsWithTheLayoutsOptionsAndColours)
{
    EXPECT_FALSE(control<QAbstractButton>(&form, "includeFolderBox")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "bgsoundOption")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "onlineOption")->isChecked());
    EXPECT_EQ(find("statusLabel")->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto* snippetEdit = control<QPlainTextEdit>(&form, "snippetEdit");
    EXPECT_EQ(snippetEdit->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(snippetEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(snippetEdit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(snippetEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(snippetEdit->isReadOnly());
    // Nothing is loaded at start, so there is nothing to play, pause or stop.
    for (const char* name : {"playButton", "pauseButton", "stopButton"})
        EXPECT_FALSE(control(find("playerButtons"), name)->isEnabled()) << name;
    // Read as a property, so the test needs no button class. A widget without such a property
    // gives a null icon and fails too.
    EXPECT_EQ(find("openButton")->property("icon").value<QIcon>().isNull(), false);
    EXPECT_EQ(find("greyedOpenButton")->property("icon").value<QIcon>().isNull(), false);
}

// Captions on a frame's edge paint the window's colour, so the frame line does not run through.
TEST_F(Window, CaptionsOnFrameEdgesAreOpaque)
{
    for (const char* name : {"includeFolderBox", "playerCaption", "snippetCaption", "folderChoiceFrame"})
        EXPECT_TRUE(find(name)->autoFillBackground()) << name;
    // The strip of folder options covers the top 20 pixels of localFolderFrame and ends where localFolderEdit starts.
    EXPECT_EQ(client()->childAt(133, 60), find("folderChoiceFrame"));
    // QRect::bottom() is the last row inside, hence the + 1: the strip takes rows 50 to 74, and 55
    // + 20 makes 75.
    EXPECT_EQ(find("folderChoiceFrame")->geometry().bottom() + 1,
              find("localFolderFrame")->y() + find("localFolderEdit")->y());
    // The top row of localFolderFrame, where onlineFolderFrame reaches as well. The strip has to
    // lie above both.
    EXPECT_EQ(client()->childAt(25, 55), find("folderChoiceFrame"));
    // The two are siblings, so their rectangles are in the same coordinates and can be compared
    // directly.
    EXPECT_TRUE(find("playerFrame")->geometry().contains(find("playerButtons")->geometry()));
}

TEST_F(Window, AtStartOnlyExampleShowsWhereClearLies)
{
    // The point is inside the rectangle that both buttons share, 110 to 174 across and 340 to 364
    // down.
    EXPECT_EQ(clickAt(client(), {140, 352}), find("exampleButton"));
    find("exampleButton")->hide();
    EXPECT_EQ(clickAt(client(), {140, 352}), find("clearButton"));
}

TEST_F(Window, WithOpenHiddenTheClickReachesTheInertGreyCopy)
{
    // A point inside both folder buttons. In the client area it is 215 + 27 = 242 and 75 + 52 =
    // 127, to the left of playerButtons, which starts at 265.
    const QPoint folderButton = find("playerFrame")->mapTo(client(), QPoint(27, 52));
    EXPECT_EQ(client()->childAt(folderButton), find("openButton"));
    find("openButton")->hide();
    // Kept for comparison: the click must reach the grey copy and still change no text, no title
    // and raise no error.
    const QString before = control<QPlainTextEdit>(&form, "snippetEdit")->toPlainText();
    EXPECT_EQ(clickAt(client(), folderButton), find("greyedOpenButton"));
    EXPECT_EQ(control<QPlainTextEdit>(&form, "snippetEdit")->toPlainText(), before);
    EXPECT_EQ(form.windowTitle(), " Tunewick - Pellmoor");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Window, FocusStartsOnTheLocalFolderFrameAndTabFollowsTheLayoutsOrder)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The frame has the focus only at the start. Tab leaves it and does not return, as the round
    // below shows.
    EXPECT_EQ(QApplication::focusWidget(), find("localFolderFrame"));
    QStringList order;
    // Ten stops and two more, so that the list shows the round closing: after onlineOption it
    // begins again at localFolderEdit. Of each option group only the checked one appears.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order,
              QStringList({"localFolderEdit", "onlineFolderEdit", "includeFolderBox", "copyButton", "closeButton",
                           "bgsoundOption", "exampleButton", "saveDefaultsButton", "snippetEdit", "onlineOption",
                           "localFolderEdit", "onlineFolderEdit"}));
}

// Tooltips where the layout has them, and nowhere else: the player's buttons are named for a
// screen reader instead.
TEST_F(Window, OnlyTheTwoFolderButtonsHaveTooltips)
{
    const std::map<QString, QString> tips = {{QStringLiteral("greyedOpenButton"), QStringLiteral(" Button disabled ")},
                                             {QStringLiteral("aboutButton"), QStringLiteral(" About ")}};
    // Goes through the whole tree, including widgets Qt creates for itself. Those have names that
    // are not in the map and must have no tooltip either.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        const auto tip = tips.find(widget->objectName());
        EXPECT_EQ(widget->toolTip(), tip == tips.end() ? QString() : tip->second) << widget->objectName().toStdString();
    }
    for (const auto& [button, name] :
         {std::pair{"playButton", "Play"}, std::pair{"pauseButton", "Pause"}, std::pair{"stopButton", "Stop"}})
        EXPECT_EQ(find(button)->accessibleName(), QString::fromLatin1(name));
}

} // namespace

} // namespace tunewick
