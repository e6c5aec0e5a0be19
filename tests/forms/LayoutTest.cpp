#include "MPUnit.h"

#include "FakeDialogs.h"
#include "RecordingPlayer.h"
#include "TempFolder.h"
#include "Widgets.h"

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
    const char* kind;
    const char* parent;
    QRect geometry; // an empty size: a label that sizes itself to its text
    const char* text;
    const char* toolTip;
    friend void PrintTo(const ControlRow& row, std::ostream* os) { *os << row.name; }
};

QString textOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        return memo->toPlainText();
    return {};
}

class Window : public testing::Test {
protected:
    Window() { form.show(); }
    QWidget* find(const char* name) { return control(&form, name); }
    // The controls' coordinates are relative to the client area, whatever bars sit around it.
    QWidget* client() { return find("ClientArea"); }

    TempFolder folder;
    FakeDialogs dialogs;
    RecordingPlayer player;
    TPlayForm form{dialogs, player};
};

class ControlTable : public Window, public testing::WithParamInterface<ControlRow> {};

TEST_P(ControlTable, ControlIsWhereTheLayoutPutsIt)
{
    const ControlRow& row = GetParam();
    QWidget* widget = find(row.name);
    EXPECT_STREQ(widget->metaObject()->className(), row.kind);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
    if (row.geometry.isEmpty()) {
        EXPECT_EQ(widget->pos(), row.geometry.topLeft());
        EXPECT_EQ(widget->size(), widget->sizeHint());
    } else {
        EXPECT_EQ(widget->geometry(), row.geometry);
    }
    EXPECT_EQ(textOf(widget), QString::fromLatin1(row.text));
    EXPECT_EQ(widget->toolTip(), QString::fromLatin1(row.toolTip));
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ControlTable,
    testing::Values(ControlRow{"SpeedButton2", "QToolButton", "ClientArea", {180, 340, 25, 25}, "?", " About "},
                    ControlRow{"Button1", "QPushButton", "ClientArea", {110, 340, 65, 25}, "Clear", ""},
                    ControlRow{"Panel1", "QFrame", "ClientArea", {15, 55, 185, 55}, "", ""},
                    ControlRow{"Edit2", "QLineEdit", "Panel1", {15, 20, 155, 21}, "", ""},
                    ControlRow{"Panel2", "QFrame", "ClientArea", {15, 10, 350, 50}, "", ""},
                    ControlRow{"Edit1", "QLineEdit", "Panel2", {15, 15, 320, 21}, "", ""},
                    ControlRow{"CheckBox1", "QCheckBox", "ClientArea", {30, 3, 105, 17}, "Include Directory", ""},
                    ControlRow{"Panel3", "QFrame", "ClientArea", {215, 75, 150, 80}, "", ""},
                    ControlRow{"SpeedButton1", "QToolButton", "Panel3", {15, 40, 24, 25}, "", " Button disabled "},
                    ControlRow{"Label1", "QLabel", "Panel3", {15, 15, 0, 0}, "No media loaded...", ""},
                    ControlRow{"Open", "QToolButton", "Panel3", {15, 40, 25, 25}, "", ""},
                    ControlRow{"MediaPlayer1", "tunewick::TMediaPlayer", "ClientArea", {265, 115, 85, 25}, "", ""},
                    ControlRow{"Panel4", "QLabel", "ClientArea", {230, 69, 40, 15}, " Player", ""},
                    ControlRow{"Apply", "QPushButton", "ClientArea", {260, 340, 106, 25}, "Copy to Clipboard", ""},
                    ControlRow{"Cancel", "QPushButton", "ClientArea", {210, 340, 45, 25}, "Close", ""},
                    ControlRow{"Panel5", "QFrame", "ClientArea", {15, 125, 185, 30}, "", ""},
                    ControlRow{"RadioButton1", "QRadioButton", "Panel5", {4, 9, 65, 12}, "BGsound", ""},
                    ControlRow{"RadioButton2", "QRadioButton", "Panel5", {74, 9, 55, 12}, "Embed", ""},
                    ControlRow{"RadioButton3", "QRadioButton", "Panel5", {135, 9, 45, 12}, "Both", ""},
                    ControlRow{"Example", "QPushButton", "ClientArea", {110, 340, 65, 25}, "Example", ""},
                    ControlRow{"SaveDefault", "QPushButton", "ClientArea", {15, 340, 91, 25}, "SaveAs Default", ""},
                    ControlRow{"Panel6", "QFrame", "ClientArea", {15, 169, 350, 160}, "", ""},
                    // The start-up fill has already composed the first snippet.
                    ControlRow{
                        "Memo1", "tunewick::TMemo", "Panel6", {15, 15, 320, 130}, R"(<bgsound src="" loop="1">)", ""},
                    ControlRow{"Panel7", "QLabel", "ClientArea", {30, 163, 57, 15}, " Html code", ""},
                    ControlRow{"Panel8", "QFrame", "ClientArea", {15, 50, 183, 25}, "", ""},
                    ControlRow{"Bevel1", "QFrame", "Panel8", {0, 0, 2, 50}, "", ""},
                    ControlRow{"RadioButton4", "QRadioButton", "Panel8", {15, 3, 95, 17}, "Full On-Line Url", ""},
                    ControlRow{"RadioButton5", "QRadioButton", "Panel8", {126, 3, 50, 17}, "Local", ""}),
    [](const testing::TestParamInfo<ControlRow>& info) { return std::string(info.param.name); });

TEST_F(Window, IsAFixedSizeWindowWithCaptionAndIcon)
{
    EXPECT_EQ(client()->size(), QSize(382, 375));
    EXPECT_EQ(form.size(), client()->size() + QSize(0, client()->y()));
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
    for (QObject* child : client()->children())
        if (child->isWidgetType())
            stacking << child->objectName();
    EXPECT_EQ(
        stacking,
        QStringList({"SpeedButton2", "Button1", "Panel1", "Panel2", "CheckBox1", "Panel3", "MediaPlayer1", "Panel4",
                     "Apply", "Cancel", "Panel5", "Example", "SaveDefault", "Panel6", "Panel7", "Panel8"}));
    QStringList inPanel3;
    for (QObject* child : find("Panel3")->children())
        inPanel3 << child->objectName();
    EXPECT_EQ(inPanel3, QStringList({"SpeedButton1", "Label1", "Open"}));
}

TEST_F(Window, StartsWithTheLayoutsOptionsAndColours)
{
    EXPECT_FALSE(control<QAbstractButton>(&form, "CheckBox1")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "RadioButton1")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "RadioButton4")->isChecked());
    EXPECT_EQ(find("Label1")->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto* memo = control<QPlainTextEdit>(&form, "Memo1");
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    for (const char* name : {"Play", "Pause", "Stop"})
        EXPECT_FALSE(control(find("MediaPlayer1"), name)->isEnabled()) << name;
    EXPECT_EQ(find("Open")->property("icon").value<QIcon>().isNull(), false);
    EXPECT_EQ(find("SpeedButton1")->property("icon").value<QIcon>().isNull(), false);
}

// Captions on a frame's edge paint the window's colour, so the frame line does not run through.
TEST_F(Window, CaptionsOnFrameEdgesAreOpaque)
{
    for (const char* name : {"CheckBox1", "Panel4", "Panel7", "Panel8"})
        EXPECT_TRUE(find(name)->autoFillBackground()) << name;
    // The strip of folder options covers the top 20 pixels of Panel1 and ends where Edit2 starts.
    EXPECT_EQ(client()->childAt(133, 60), find("Panel8"));
    EXPECT_EQ(find("Panel8")->geometry().bottom() + 1, find("Panel1")->y() + find("Edit2")->y());
    EXPECT_EQ(client()->childAt(25, 55), find("Panel8"));
    EXPECT_TRUE(find("Panel3")->geometry().contains(find("MediaPlayer1")->geometry()));
}

TEST_F(Window, AtStartOnlyExampleShowsWhereClearLies)
{
    EXPECT_EQ(clickAt(client(), {140, 352}), find("Example"));
    find("Example")->hide();
    EXPECT_EQ(clickAt(client(), {140, 352}), find("Button1"));
}

TEST_F(Window, WithOpenHiddenTheClickReachesTheInertGreyCopy)
{
    const QPoint folderButton = find("Panel3")->mapTo(client(), QPoint(27, 52));
    EXPECT_EQ(client()->childAt(folderButton), find("Open"));
    find("Open")->hide();
    const QString before = control<QPlainTextEdit>(&form, "Memo1")->toPlainText();
    EXPECT_EQ(clickAt(client(), folderButton), find("SpeedButton1"));
    EXPECT_EQ(control<QPlainTextEdit>(&form, "Memo1")->toPlainText(), before);
    EXPECT_EQ(form.windowTitle(), " Tunewick - Pellmoor");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Window, FocusStartsOnPanel1AndTabFollowsTheLayoutsOrder)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), find("Panel1"));
    QStringList order;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order,
              QStringList({"Edit2", "Edit1", "CheckBox1", "Apply", "Cancel", "RadioButton1", "Example", "SaveDefault",
                           "Memo1", "RadioButton4", "Edit2", "Edit1"}));
}

// Tooltips where the layout has them, and nowhere else: the player's buttons are named for a
// screen reader instead.
TEST_F(Window, OnlyTheTwoFolderButtonsHaveTooltips)
{
    const std::map<QString, QString> tips = {{QStringLiteral("SpeedButton1"), QStringLiteral(" Button disabled ")},
                                             {QStringLiteral("SpeedButton2"), QStringLiteral(" About ")}};
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        const auto tip = tips.find(widget->objectName());
        EXPECT_EQ(widget->toolTip(), tip == tips.end() ? QString() : tip->second) << widget->objectName().toStdString();
    }
    for (const char* name : {"Play", "Pause", "Stop"})
        EXPECT_EQ(find(name)->accessibleName(), QString::fromLatin1(name));
}

} // namespace

} // namespace tunewick
