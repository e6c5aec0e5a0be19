#include "forms/PlayerButtons.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QProgressDialog>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

class MemoUndo : public testing::Test {
protected:
    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(w.form.get(), "snippetEdit"); }
    void typeAtEnd(const QString& text) const
    {
        memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo(), text);
    }
    void undo() const { QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier); }

    MainWindowDriver w;
};

// Each action recomposes or replaces snippetEdit over a hand edit.
struct Replacer {
    const char* name;
    const char* control;
    friend void PrintTo(const Replacer& r, std::ostream* os) { *os << r.name; }
};

class MemoUndoAfter : public MemoUndo, public testing::WithParamInterface<Replacer> {};

TEST_P(MemoUndoAfter, OneUndoBringsBackTheHandEdit)
{
    typeAtEnd(QStringLiteral("<!-- mine -->"));
    const QString edited = memo()->toPlainText();
    w.click(GetParam().control);
    ASSERT_NE(memo()->toPlainText(), edited);
    undo();
    EXPECT_EQ(memo()->toPlainText(), edited);
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, MemoUndoAfter,
                         testing::Values(Replacer{"Embed", "embedOption"},
                                         Replacer{"IncludeDirectory", "includeFolderBox"},
                                         Replacer{"Both", "bothOption"}, Replacer{"Example", "exampleButton"}));

TEST_F(MemoUndo, RedoGoesBackToTheRecomposedText)
{
    typeAtEnd(QStringLiteral("x"));
    w.click("embedOption");
    const QString composed = memo()->toPlainText();
    undo();
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo()->toPlainText(), composed);
}

TEST_F(MemoUndo, ARecomposeIsStillTheSnippetByteForByte)
{
    w.click("embedOption");
    EXPECT_EQ(w.memo(), R"(<embed  src="" autostart="true" loop="false" width="0" height="0" visualmode="false">)");
    EXPECT_EQ(memo()->textCursor().position(), 0);
}

TEST_F(MemoUndo, TheStartUpFillIsNoStep)
{
    const QString filled = memo()->toPlainText();
    ASSERT_FALSE(filled.isEmpty());
    EXPECT_FALSE(memo()->document()->isUndoAvailable());
    undo();
    undo();
    EXPECT_EQ(memo()->toPlainText(), filled);
    // Clear fills again, and that one is a step like any recompose.
    typeAtEnd(QStringLiteral("x"));
    w.click("exampleButton");
    w.click("clearButton");
    undo();
    EXPECT_EQ(memo()->toPlainText(), exampleSnippet());
}

TEST(MemoUndoExport, TheWebAudioSnippetIsOneStep)
{
    // Outlives the window that plays through it.
    const auto player = std::make_unique<RecordingPlayer>();
    MainWindowDriver w;
    auto* memo = control<QPlainTextEdit>(w.form.get(), "snippetEdit");
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
    w.form->setWebAudioExporter([](const WebAudioExport&, const ExportProgress&) {});
    w.dialogs.nextSoundFile = QString::fromLocal8Bit(w.folder.file("song.mid"));
    w.click("openButton");
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral(" <!-- mine -->"));
    const QString edited = memo->toPlainText();

    w.dialogs.nextExportTarget
        = ExportTarget{QString::fromLocal8Bit(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")) == nullptr; }));
    ASSERT_EQ(w.memo(), webAudioSnippet("", "song.ogg", "song.mid"));
    memo->undo();
    EXPECT_EQ(memo->toPlainText(), edited);
}

} // namespace

} // namespace tunewick
