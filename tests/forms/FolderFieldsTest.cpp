// The two folder fields: one line each.
#include "PlayFormDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

using Driver = PlayFormDriver;

void paste(QLineEdit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// --- One line ------------------------------------------------------------------------------

struct PasteCase {
    const char* name;
    QString before;
    int cursor;
    QString pasted;
    QString after;
    int cursorAfter;
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

class PastedText : public testing::TestWithParam<PasteCase> {};

TEST_P(PastedText, KeepsWhatComesBeforeItsFirstBreakOrNul)
{
    const PasteCase& c = GetParam();
    Driver w;
    for (const char* name : {"Edit1", "Edit2"}) {
        QLineEdit* edit = w.edit(name);
        edit->setText(c.before);
        edit->setCursorPosition(c.cursor);
        paste(edit, c.pasted);
        EXPECT_EQ(edit->text(), c.after) << name;
        EXPECT_EQ(edit->cursorPosition(), c.cursorAfter) << name;
    }
}

const QString kSite = QStringLiteral("https://www.site.example/snd/");

INSTANTIATE_TEST_SUITE_P(FolderFields, PastedText,
                         testing::Values(PasteCase{"TrailingLf", "", 0, kSite + "\n", kSite, int(kSite.size())},
                                         PasteCase{"Cr", "", 0, "a\rb", "a", 1},
                                         PasteCase{"CrLf", "", 0, "a\r\nb\r\n", "a", 1},
                                         PasteCase{"Nul", "", 0, QString::fromUtf16(u"a\0b", 3), "a", 1},
                                         PasteCase{"TextAfterTheCursorStays", "XYZ", 2, "ab\ncd", "XYabZ", 4},
                                         PasteCase{"LeadingBreakPastesNothing", "keep", 4, "\nlost", "keep", 4},
                                         PasteCase{"NoBreak", "", 0, "plain", "plain", 5}),
                         [](const testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

TEST(FolderFields, TextSetFromCodeKeepsItsFirstLine)
{
    Driver w;
    w.edit("Edit1")->setText("a\r\nb");
    w.edit("Edit2")->setText(QString::fromUtf16(u"c\0d", 3));
    EXPECT_EQ(w.edit("Edit1")->text(), "a");
    EXPECT_EQ(w.edit("Edit2")->text(), "c");
}

TEST(FolderFields, DroppedTextKeepsItsFirstLine)
{
    Driver w;
    QLineEdit* edit = w.edit("Edit2");
    QMimeData data;
    data.setText("dropped\nrest");
    const QPointF at(5, edit->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_EQ(edit->text(), "dropped");
}

// The fault as a user met it: a copied address with a line break, pasted and saved.
TEST(FolderFields, APastedBreakNeverShiftsTheStoredLines)
{
    QByteArray saved;
    {
        Driver w;
        paste(w.edit("Edit1"), kSite + "\n");
        w.click("RadioButton5");
        w.click("SaveDefault");
        EXPECT_TRUE(w.dialogs.errors.isEmpty());
        saved = w.storedFile();
    }
    EXPECT_EQ(saved, "\r\n1\r\n" + kSite.toUtf8() + "\r\n0\r\n\r\n1\r\n");
    Driver next(saved);
    EXPECT_TRUE(next.checked("RadioButton5"));
    EXPECT_EQ(next.edit("Edit1")->text(), kSite);
    EXPECT_EQ(next.edit("Edit2")->text(), "");
    EXPECT_EQ(next.memo(), "<bgsound src=\"\" loop=\"1\">");
}

} // namespace

} // namespace tunewick
