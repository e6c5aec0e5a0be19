// The two folder fields: one line each, and the bytes of the file they were filled from.
#include "tests/support/MainWindowDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

namespace tunewick {

namespace {

using Driver = MainWindowDriver;

// Goes through the clipboard and Ctrl+V, so the text enters the field the way a user's paste does.
// It replaces whatever the clipboard held.
void paste(QLineEdit* edit, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// --- One line ------------------------------------------------------------------------------

struct PasteCase {
    // Also used as the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QString before;
    // Where the paste happens, counted in characters from the start of the text before it.
    int cursor;
    QString pasted;
    QString after;
    // The old cursor position plus the number of pasted characters that were kept.
    int cursorAfter;
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

class PastedText : public testing::TestWithParam<PasteCase> {};

TEST_P(PastedText, KeepsWhatComesBeforeItsFirstBreakOrNul)
{
    const PasteCase& c = GetParam();
    Driver w;
    // Both fields have to follow the same rule, so each case runs on one and then on the other.
    for (const char* name : {"onlineFolderEdit", "localFolderEdit"}) {
        QLineEdit* edit = w.edit(name);
        edit->setText(c.before);
        edit->setCursorPosition(c.cursor);
        paste(edit, c.pasted);
        EXPECT_EQ(edit->text(), c.after) << name;
        EXPECT_EQ(edit->cursorPosition(), c.cursorAfter) << name;
    }
}

const QString kSite = QStringLiteral("https://www.site.example/snd/");

// In TextAfterTheCursorStays the cursor is at 2 in XYZ and ab, newline, cd is pasted. Only ab is
// kept, which gives XYabZ with the cursor at 2 + 2 = 4. A leading break keeps nothing, so keep
// stays as it was with the cursor at 4. The Nul case passes its length of 3, since the conversion
// would otherwise end at the zero.
INSTANTIATE_TEST_SUITE_P(FolderFields, PastedText,
                         testing::Values(PasteCase{"TrailingLf", "", 0, kSite + "\n", kSite, int(kSite.size())},
                                         PasteCase{"Cr", "", 0, "a\rb", "a", 1},
                                         PasteCase{"CrLf", "", 0, "a\r\nb\r\n", "a", 1},
                                         PasteCase{"Nul", "", 0, QString::fromUtf16(u"a\0b", 3), "a", 1},
                                         PasteCase{"TextAfterTheCursorStays", "XYZ", 2, "ab\ncd", "XYabZ", 4},
                                         PasteCase{"LeadingBreakPastesNothing", "keep", 4, "\nlost", "keep", 4},
                                         PasteCase{"NoBreak", "", 0, "plain", "plain", 5}),
                         [](const testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

// The rule holds for setText as well as for input by the user, so text loaded by the program
// cannot bring in a second line either.
TEST(FolderFields, TextSetFromCodeKeepsItsFirstLine)
{
    Driver w;
    w.edit("onlineFolderEdit")->setText("a\r\nb");
    w.edit("localFolderEdit")->setText(QString::fromUtf16(u"c\0d", 3));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "a");
    EXPECT_EQ(w.edit("localFolderEdit")->text(), "c");
}

TEST(FolderFields, DroppedTextKeepsItsFirstLine)
{
    Driver w;
    QLineEdit* edit = w.edit("localFolderEdit");
    QMimeData data;
    data.setText("dropped\nrest");
    // Near the left edge and halfway down, so the point lies inside the field.
    const QPointF at(5, edit->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &drop);
    // Checked first, because a refused drop would leave the field empty and the comparison below
    // would say little about the reason.
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_EQ(edit->text(), "dropped");
}

// The fault as a user met it: a copied address with a line break, pasted and saved.
TEST(FolderFields, APastedBreakNeverShiftsTheStoredLines)
{
    // Lives outside the block, so the first window is gone before the second one starts from the
    // bytes it saved.
    QByteArray saved;
    {
        Driver w;
        paste(w.edit("onlineFolderEdit"), kSite + "\n");
        w.click("localOption");
        w.click("saveDefaultsButton");
        EXPECT_TRUE(w.dialogs.errors.isEmpty());
        saved = w.storedFile();
    }
    // The address takes up exactly one line. Had the pasted break been stored too, the 0 and the
    // values after it would each have moved down a line, and the next start would have read them
    // in the wrong places.
    EXPECT_EQ(saved, "\r\n1\r\n" + kSite.toUtf8() + "\r\n0\r\n\r\n1\r\n");
    // Starting from the saved bytes shows that each value comes back in its own place.
    Driver next(saved);
    EXPECT_TRUE(next.checked("localOption"));
    EXPECT_EQ(next.edit("onlineFolderEdit")->text(), kSite);
    EXPECT_EQ(next.edit("localFolderEdit")->text(), "");
    EXPECT_EQ(next.snippetText(), "<bgsound src=\"\" loop=\"1\">");
}

// --- The bytes they were filled with ---------------------------------------------------------

struct StoredCase {
    // The bytes in the file before the window starts, and those expected after a save with no
    // field touched. They differ only where loading cuts a line short.
    const char* name;
    QByteArray stored;
    QByteArray saved;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class UntouchedFields : public testing::TestWithParam<StoredCase> {};

// Nothing is edited between loading and saving, so a field that was merely shown as text must not
// be encoded anew.
TEST_P(UntouchedFields, AreSavedBackWithTheBytesThatWereLoaded)
{
    Driver w(GetParam().stored);
    w.click("saveDefaultsButton");
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
    EXPECT_EQ(w.storedFile(), GetParam().saved);
}

// The bytes E9 and FC stand alone here and are not valid UTF-8. Saving the shown text as UTF-8
// would turn each into two bytes.
const QByteArray kLatin1 = "\r\n1\r\ncaf\xE9/\r\n0\r\nM\xFCsik\\\r\n2\r\n";
// 31 bytes: six lines, the last without a break.
const QByteArray kUnended = "\r\n1\r\nhttp://s.example/\r\n1\r\nl\r\n2";
// 4095 letters and a character of two bytes make 4097 bytes. A line is cut at 4096, which falls
// between C3 and A9.
const QByteArray kCutInsideACharacter = QByteArray(4095, 'a') + "\xC3\xA9";

// The first three cases come back byte for byte, including the missing break at the end of
// kUnended. In the last one the A9 is lost to the cut, and the lone C3 that remains is still
// written as it is.
INSTANTIATE_TEST_SUITE_P(FolderFields, UntouchedFields,
                         testing::Values(StoredCase{"EightBitCodePage", kLatin1, kLatin1},
                                         StoredCase{"NoBreakAfterTheLastLine", kUnended, kUnended},
                                         StoredCase{"Utf8", "\r\n1\r\ncaf\xC3\xA9/\r\n0\r\n\xE2\x82\xAC\r\n1\r\n",
                                                    "\r\n1\r\ncaf\xC3\xA9/\r\n0\r\n\xE2\x82\xAC\r\n1\r\n"},
                                         StoredCase{"CutAt4096InsideACharacter",
                                                    "\r\n1\r\n" + kCutInsideACharacter + "\r\n1\r\nx\r\n1\r\n",
                                                    "\r\n1\r\n" + QByteArray(4095, 'a') + "\xC3\r\n1\r\nx\r\n1\r\n"}),
                         [](const testing::TestParamInfo<StoredCase>& info) { return info.param.name; });

// Each field is tracked separately: typing in the online field makes that one UTF-8 and leaves the
// FC of the local field alone.
TEST(FolderFields, WhatTheUserTypedIsSavedAsUtf8AndTheOtherFieldKeepsItsBytes)
{
    Driver w(kLatin1);
    w.edit("onlineFolderEdit")->selectAll();
    w.type("onlineFolderEdit", "new/");
    // The key event carries its own text, and that text is what the line edit inserts.
    QTest::sendKeyEvent(QTest::Click, w.edit("onlineFolderEdit"), Qt::Key_Eacute, QStringLiteral("\u00E9"),
                        Qt::NoModifier);
    ASSERT_EQ(w.edit("onlineFolderEdit")->text(), QStringLiteral("new/\u00E9"));
    w.click("saveDefaultsButton");
    // The typed character is stored as C3 A9, while the original file held the same letter as the
    // single byte E9.
    EXPECT_EQ(w.storedFile(), "\r\n1\r\nnew/\xC3\xA9\r\n0\r\nM\xFCsik\\\r\n2\r\n");
}

// What the user did not change keeps its bytes; only the changed middle is UTF-8.
struct EditCase {
    const char* name;
    // Receives the online field with the keyboard focus already set.
    std::function<void(QLineEdit*)> edit;
    QByteArray saved; // line 2
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class EditedField : public testing::TestWithParam<EditCase> {};

// The address before caf takes up positions 0 to 16, so the byte E9 is at position 20; the edit
// cases below rely on this.
const QByteArray kCafe = "\r\n1\r\nhttp://l.example/caf\xE9/\r\n1\r\n\r\n1\r\n";

// The loaded E9 is not valid UTF-8, so its survival shows that the unchanged parts before and
// after the edit were copied from the stored bytes and not encoded from the text.
TEST_P(EditedField, KeepsTheBytesOfWhatTheUserDidNotChange)
{
    Driver w(kCafe);
    QLineEdit* edit = w.edit("onlineFolderEdit");
    EXPECT_EQ(edit->text(), QStringLiteral("http://l.example/caf\u00E9/"));
    edit->setFocus();
    GetParam().edit(edit);
    w.click("saveDefaultsButton");
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
    EXPECT_EQ(w.line(2), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(FolderFields, EditedField,
                         testing::Values(EditCase{"TypedAtTheEnd",
                                                  [](QLineEdit* e) {
                                                      // Moves the cursor to a known place, so the result
                                                      // does not depend on where setting the focus left
                                                      // it.
                                                      QTest::keyClick(e, Qt::Key_End);
                                                      QTest::keyClicks(e, "x");
                                                  },
                                                  "http://l.example/caf\xE9/x"},
                                         EditCase{"TypedAtTheStart",
                                                  [](QLineEdit* e) {
                                                      QTest::keyClick(e, Qt::Key_Home);
                                                      QTest::keyClicks(e, "x");
                                                  },
                                                  "xhttp://l.example/caf\xE9/"},
                                         EditCase{"HostChanged",
                                                  [](QLineEdit* e) {
                                                      e->setSelection(7, 1);
                                                      QTest::keyClicks(e, "m");
                                                  },
                                                  "http://m.example/caf\xE9/"},
                                         // The text is as loaded again, so are the bytes.
                                         EditCase{"TheSameCharacterRetyped",
                                                  [](QLineEdit* e) {
                                                      // Selects the character at position 20 and types the
                                                      // same one over it. Encoding what was typed would
                                                      // give C3 A9, but the text equals the loaded one
                                                      // again, so the single byte E9 is expected.
                                                      e->setSelection(20, 1);
                                                      QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Eacute,
                                                                          QStringLiteral("\u00E9"), Qt::NoModifier);
                                                  },
                                                  "http://l.example/caf\xE9/"},
                                         EditCase{"AllReplaced",
                                                  [](QLineEdit* e) {
                                                      // The old and the new text share at most their
                                                      // closing slash, which is the same byte in either
                                                      // encoding.
                                                      e->selectAll();
                                                      QTest::keyClicks(e, "new/");
                                                  },
                                                  "new/"}),
                         [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// The stored byte is é wherever it shows: in the field, the snippet and the clipboard.
TEST(FolderFields, AByteThatIsNotUtf8ShowsAsItsWindows1252Character)
{
    // E9 opens a sequence of three bytes in UTF-8, but only 80 follows before the slash, so the
    // bytes are not valid. Byte 80 separates the code pages: it is the euro sign in Windows-1252
    // and a control character in Latin-1.
    Driver w("\r\n1\r\nhttp://l.example/caf\xE9\x80/\r\n1\r\n\r\n1\r\n");
    const QString shown = QStringLiteral("http://l.example/caf\u00E9\u20AC/");
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), shown);
    // Two clicks leave the box as it was found, and the folder prefix must still consist of the
    // stored bytes.
    w.click("includeFolderBox");
    w.click("includeFolderBox");
    EXPECT_EQ(w.form->snippet().folderPrefix(), "http://l.example/caf\xE9\x80/");
    auto* snippetEdit = w.snippetEdit();
    EXPECT_TRUE(snippetEdit->toPlainText().contains(shown)) << snippetEdit->toPlainText().toStdString();
    // A replacement character would mean that the bytes had been decoded as UTF-8 on the way to
    // the snippet.
    EXPECT_FALSE(snippetEdit->toPlainText().contains(QChar::ReplacementCharacter));
    w.click("copyButton");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(shown));
}

// Example puts other text into the fields and Clear brings the stored values back. The save must
// then write the loaded bytes, E9 and FC included, as if nothing had been touched.
TEST(FolderFields, AfterExampleAndClearTheyAreUntouchedAgain)
{
    Driver w(kLatin1);
    w.click("exampleButton");
    w.click("clearButton");
    w.click("saveDefaultsButton");
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
    EXPECT_EQ(w.storedFile(), kLatin1);
}

} // namespace

} // namespace tunewick
