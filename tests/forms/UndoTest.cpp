/*
 * Checks that whatever the window itself writes into the snippet box can be undone in one step,
 * giving back the text the user had typed. The tests type and click through the window driver,
 * keep the text from before an action, then undo and compare. The fill at start-up is the
 * exception, as it must leave nothing to undo.
 */
#include "forms/PlayerButtons.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QProgressDialog>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

class SnippetUndo : public testing::Test {
protected:
    // Types real keys, so the edit enters the undo history as a user's would. The cursor is moved
    // first because a recompose leaves it at position 0.
    void typeAtEnd(const QString& text) const
    {
        w.snippetEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.snippetEdit(), text);
    }
    void undo() const { QTest::keyClick(w.snippetEdit(), Qt::Key_Z, Qt::ControlModifier); }

    MainWindowDriver w;
};

// Each action recomposes or replaces snippetEdit over a hand edit.
struct Replacer {
    const char* name;
    // The object name of the control to click.
    const char* control;
    friend void PrintTo(const Replacer& r, std::ostream* os) { *os << r.name; }
};

class SnippetUndoAfter : public SnippetUndo, public testing::WithParamInterface<Replacer> {};

TEST_P(SnippetUndoAfter, OneUndoBringsBackTheHandEdit)
{
    typeAtEnd(QStringLiteral("<!-- mine -->"));
    const QString edited = w.snippetEdit()->toPlainText();
    w.click(GetParam().control);
    // Without a change here, the undo would take back the typing instead and the test would prove
    // nothing about the action.
    ASSERT_NE(w.snippetEdit()->toPlainText(), edited);
    undo();
    // One undo has to be enough: a replacement recorded as a removal and an insertion would stop
    // at a text in between.
    EXPECT_EQ(w.snippetEdit()->toPlainText(), edited);
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

// There is no name generator, so the cases are numbered 0 to 3 and PrintTo supplies the readable
// name.
INSTANTIATE_TEST_SUITE_P(Actions, SnippetUndoAfter,
                         testing::Values(Replacer{"Embed", "embedOption"},
                                         Replacer{"IncludeDirectory", "includeFolderBox"},
                                         Replacer{"Both", "bothOption"}, Replacer{"Example", "exampleButton"}));

TEST_F(SnippetUndo, RedoGoesBackToTheRecomposedText)
{
    typeAtEnd(QStringLiteral("x"));
    w.click("embedOption");
    const QString composed = w.snippetEdit()->toPlainText();
    undo();
    // Must follow the undo directly, because any new edit in between would discard the redo step.
    QTest::keyClick(w.snippetEdit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.snippetEdit()->toPlainText(), composed);
}

TEST_F(SnippetUndo, ARecomposeIsStillTheSnippetByteForByte)
{
    w.click("embedOption");
    EXPECT_EQ(w.snippetText(),
              R"(<embed  src="" autostart="true" loop="false" width="0" height="0" visualmode="false">)");
    EXPECT_EQ(w.snippetEdit()->textCursor().position(), 0);
}

TEST_F(SnippetUndo, TheStartUpFillIsNoStep)
{
    const QString filled = w.snippetEdit()->toPlainText();
    // An empty box would make the comparison after the undos meaningless.
    ASSERT_FALSE(filled.isEmpty());
    EXPECT_FALSE(w.snippetEdit()->document()->isUndoAvailable());
    undo();
    undo();
    EXPECT_EQ(w.snippetEdit()->toPlainText(), filled);
    // Clear fills again, and that one is a step like any recompose.
    typeAtEnd(QStringLiteral("x"));
    w.click("exampleButton");
    w.click("clearButton");
    undo();
    // The undo takes back only the fill by Clear, so the example is back and not the typed "x".
    EXPECT_EQ(w.snippetEdit()->toPlainText(), exampleSnippet());
}

TEST(SnippetUndoExport, TheWebAudioSnippetIsOneStep)
{
    // Outlives the window that plays through it.
    const auto player = std::make_unique<RecordingPlayer>();
    MainWindowDriver w;
    auto* snippetEdit = w.snippetEdit();
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
    // The exporter does nothing and returns, which the window takes as an export that succeeded.
    w.form->setWebAudioExporter([](const WebAudioExport&, const ExportProgress&) {});
    w.dialogs.nextSoundFile = FilePath(w.folder.file("song.mid"));
    w.click("openButton");
    snippetEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(snippetEdit, QStringLiteral(" <!-- mine -->"));
    const QString edited = snippetEdit->toPlainText();

    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    // The progress dialog going away marks the end of the export, and the snippet is read only
    // after that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")) == nullptr; }));
    // Makes sure the export did replace the hand-edited text before its undo is tested.
    ASSERT_EQ(w.snippetText(), webAudioSnippet("", "song.ogg", "song.mid"));
    snippetEdit->undo();
    EXPECT_EQ(snippetEdit->toPlainText(), edited);
}

} // namespace

} // namespace tunewick
