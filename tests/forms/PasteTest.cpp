// Pasting into the text fields whatever the clipboard holds: nothing, no owner, or only data
// that is not text. Runs offscreen and, through a real X11 clipboard, under Xvfb.
#include "tests/support/MainWindowDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

namespace tunewick {

namespace {

struct ClipboardCase {
    const char* name;
    std::function<void(QClipboard*)> fill;
    QString pasted; // what a paste then puts in
    friend void PrintTo(const ClipboardCase& c, std::ostream* os) { *os << c.name; }
};

// Each clipboard content is pasted into each field: 6 contents and 3 fields give 18 tests.
class PasteInto : public testing::TestWithParam<std::tuple<ClipboardCase, const char*>> {};

void waitForTheClipboard()
{
    // An X11 clipboard changes hands through the server.
    QTest::qWait(50);
}

TEST_P(PasteInto, PutsInTheTextOrNothingAndGoesOn)
{
    const auto& [clipboard, field] = GetParam();
    MainWindowDriver w;
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    QWidget* target = w.find(field);
    // The field is either a multi-line or a single-line edit, so one of these two casts gives
    // null, and the branches below choose by that.
    auto* snippetEdit = qobject_cast<QPlainTextEdit*>(target);
    auto* edit = qobject_cast<QLineEdit*>(target);
    const QString before = QStringLiteral("kept");
    if (snippetEdit)
        snippetEdit->setPlainText(before);
    else
        edit->setText(before);
    target->setFocus();
    // The cursor goes to the end with nothing selected, so a paste adds to the text and replaces
    // none of it: "kept" becomes "kept and pasted".
    if (snippetEdit)
        snippetEdit->moveCursor(QTextCursor::End);
    else
        edit->end(false);

    clipboard.fill(QGuiApplication::clipboard());
    waitForTheClipboard();
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    const QString now = snippetEdit ? snippetEdit->toPlainText() : edit->text();
    // For contents without text pasted is empty, so the field must still read "kept".
    EXPECT_EQ(now, before + clipboard.pasted);
    // The window still answers.
    w.click("exampleButton");
    EXPECT_TRUE(w.button("clearButton")->isVisible());
}

const ClipboardCase kClipboards[] = {
    {"NoOwner", [](QClipboard* c) { c->clear(); }, ""},
    {"NoFormats", [](QClipboard* c) { c->setMimeData(new QMimeData); }, ""},
    {"OnlyAnImage",
     [](QClipboard* c) {
         // The clipboard takes ownership of the data in setMimeData(), so it is not deleted here.
         auto* data = new QMimeData;
         data->setData(QStringLiteral("image/png"), QByteArray::fromHex("89504E470D0A1A0A"));
         c->setMimeData(data);
     },
     ""},
    {"EmptyText", [](QClipboard* c) { c->setText(QString()); }, ""},
    {"MarkdownFirst",
     [](QClipboard* c) {
         // Offers the same text as Markdown and as plain text. The asterisks and tags must arrive
         // as they are, neither rendered nor dropped.
         auto* data = new QMimeData;
         data->setData(QStringLiteral("text/markdown"), "**bold** <b>x</b>");
         data->setText(QStringLiteral("**bold** <b>x</b>"));
         c->setMimeData(data);
     },
     "**bold** <b>x</b>"},
    {"Text", [](QClipboard* c) { c->setText(QStringLiteral(" and pasted")); }, " and pasted"},
};

INSTANTIATE_TEST_SUITE_P(Clipboards, PasteInto,
                         testing::Combine(testing::ValuesIn(kClipboards),
                                          testing::Values("snippetEdit", "onlineFolderEdit", "localFolderEdit")),
                         [](const auto& info) {
                             // Gives names such as "TextIntosnippetEdit"; gtest allows only
                             // letters, digits and underscores in them, which ClipboardCase::name
                             // has to respect.
                             return std::string(std::get<0>(info.param).name) + "Into" + std::get<1>(info.param);
                         });

} // namespace

} // namespace tunewick
