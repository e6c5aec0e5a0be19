/*
 * Copies the snippet in three ways, by the button, by the keyboard and by the context menu, and
 * holds them all to the same result: the exact characters, offered as plain text and in no other
 * format. Each test fills the edit box, runs the copy function of its parameter and then reads the
 * system clipboard.
 */
#include "tests/support/MainWindowDriver.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tunewick {

namespace {

struct CopyWay {
    const char* name;
    std::function<void(MainWindowDriver&, QPlainTextEdit*)> copy;
    friend void PrintTo(const CopyWay& way, std::ostream* os) { *os << way.name; }
};

class CopyFromTheSnippet : public testing::TestWithParam<CopyWay> {
protected:
    // The window member is built before this body runs, so the clipboard is emptied last and text
    // from an earlier test cannot pass for a fresh copy.
    CopyFromTheSnippet() { QGuiApplication::clipboard()->clear(); }

    static const QMimeData* clipboard() { return QGuiApplication::clipboard()->mimeData(); }

    MainWindowDriver w;
};

// A no-break space and a line separator stay what they are; a break between lines is a
// line feed.
TEST_P(CopyFromTheSnippet, PutsExactlyTheCharactersAsPlainTextOnly)
{
    // Qt's toPlainText turns a no-break space into a plain space and a line separator into a line
    // feed, so a copy made from it would differ here.
    const QString typed = QStringLiteral("<bgsound src=\"my\u00a0song.mid\">\u2028x\ny");
    w.snippetEdit()->setPlainText(typed);
    GetParam().copy(w, w.snippetEdit());
    ASSERT_NE(clipboard(), nullptr);
    EXPECT_EQ(clipboard()->formats(), QStringList({"text/plain"}));
    EXPECT_EQ(clipboard()->text(), typed);
}

TEST_P(CopyFromTheSnippet, TakesTheComposedSnippetWithItsLineBreaks)
{
    w.click("exampleButton");
    GetParam().copy(w, w.snippetEdit());
    QString expected = QString::fromLatin1(exampleSnippet());
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_NE(clipboard(), nullptr);
    EXPECT_EQ(clipboard()->text(), expected);
    EXPECT_EQ(clipboard()->formats(), QStringList({"text/plain"}));
}

INSTANTIATE_TEST_SUITE_P(
    snippetEdit, CopyFromTheSnippet,
    testing::Values(CopyWay{"CopyToClipboard", [](MainWindowDriver& w, QPlainTextEdit*) { w.click("copyButton"); }},
                    CopyWay{"CtrlC",
                            [](MainWindowDriver&, QPlainTextEdit* snippetEdit) {
                                snippetEdit->setFocus();
                                // Copying takes the selection only, so everything is selected
                                // first.
                                QTest::keyClick(snippetEdit, Qt::Key_A, Qt::ControlModifier);
                                QTest::keyClick(snippetEdit, Qt::Key_C, Qt::ControlModifier);
                            }},
                    CopyWay{"ContextMenuCopy",
                            [](MainWindowDriver&, QPlainTextEdit* snippetEdit) {
                                // The selection must exist before the menu is made, since the
                                // menu's Copy action is enabled by it and triggering a disabled
                                // action does nothing. The caller owns the menu.
                                snippetEdit->selectAll();
                                const std::unique_ptr<QMenu> menu(snippetEdit->createStandardContextMenu());
                                auto* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
                                ASSERT_NE(copy, nullptr);
                                copy->trigger();
                            }}),
    [](const testing::TestParamInfo<CopyWay>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
