/*
 * Works the export dialog through its widgets and checks the answer that chooseExportFile gives.
 * Each test first hands whenModal a function that acts on the open dialog, then makes the call
 * that opens it; the other order would leave the dialog without a user. What the function sees
 * goes into locals captured by reference, which are checked once the call has returned. Widgets
 * are found by object name, so a renamed one makes the lookup give null.
 */
#include "app/QtDialogs.h"
#include "system/TextEncoding.h"

#include "tests/support/OwnApplication.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct TypedCase {
    const char* name;
    const char* filter; // the filter picked as a user does, or none
    const char* typed;  // typed over the proposed name, or none
    // The file name inside the test's folder once planWebAudioExport has read the answer, which
    // may differ from what was typed.
    const char* written;
    WebAudioFormat format;
    // GoogleTest finds this through the argument's type and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
};

class RealExportDialog : public testing::TestWithParam<TypedCase> {
protected:
    // Members are built in this order and destroyed in reverse, so own is there before dialogs and
    // goes after it.
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
};

TEST_P(RealExportDialog, ProposesTheNameAndTheFilterDecidesTheFormat)
{
    const TypedCase& c = GetParam();
    QString title;
    QStringList filters;
    QString proposed;
    QString afterFilter;
    // An ASSERT in here leaves only this function, not the test, so the checks after the call
    // still run.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        // Down only moves forward: from the MP3 entry one press reaches Ogg Vorbis. The loop also
        // stops at the last entry, so a filter that is not offered cannot keep it pressing for
        // ever.
        if (c.filter) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            // As a user picks it from the keyboard.
            while (types->currentText() != QString::fromLatin1(c.filter) && types->currentIndex() + 1 < types->count())
                QTest::keyClick(types, Qt::Key_Down);
        }
        // Taken between the filter and the typing, which would hide what the filter did to the
        // name.
        afterFilter = name->text();
        if (c.typed) {
            // With the whole name selected the first key replaces it; otherwise part of song.mp3
            // could stay in the field.
            name->selectAll();
            QTest::keyClicks(name, QString::fromLatin1(c.typed));
        }
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<ExportTarget> chosen = dialogs.chooseExportFile(FilePath(folder.file("song.mp3")));
    EXPECT_EQ(title, "Export Web Audio");
    EXPECT_EQ(filters, QStringList({"MP3 (*.mp3)", "Ogg Vorbis (*.ogg)"}));
    EXPECT_EQ(proposed, "song.mp3");
    // Only when nothing is typed is written the work of the filter alone: OggFilter has to turn
    // song.mp3 into song.ogg already in the field.
    if (c.filter && !c.typed) {
        EXPECT_EQ(afterFilter, QString::fromLatin1(c.written)) << "the name follows the filter";
    }
    ASSERT_TRUE(chosen.has_value());
    // What gets written is the answer as the export's rules read it.
    const WebAudioExport job = planWebAudioExport(FilePath(folder.file("song.mid")), chosen->path, chosen->format);
    // A known ending typed by hand outranks the filter and keeps its capitals: tune.MP3 under the
    // Ogg filter stays tune.MP3 and is an MP3.
    EXPECT_EQ(job.output().bytes(), folder.file(c.written));
    EXPECT_EQ(job.format(), c.format);
}

TEST(RealExportDialogLoop, TheLoopBoxIsOffUntilTheUserTicksIt)
{
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
    // Both rounds use the same dialogs, so the second one also shows that the box is still off
    // after an export without the loop.
    for (const bool tick : {false, true}) {
        bool shownOff = false;
        whenModal([&](QWidget* modal) {
            auto* loop = modal->findChild<QCheckBox*>(QStringLiteral("loopBox"));
            ASSERT_NE(loop, nullptr);
            // Read before the key press, because Space toggles the box.
            shownOff = loop->isVisible() && !loop->isChecked();
            if (tick)
                QTest::keyClick(loop, Qt::Key_Space);
            QTest::keyClick(modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        });
        const std::optional<ExportTarget> chosen = dialogs.chooseExportFile(FilePath(folder.file("song.mp3")));
        EXPECT_TRUE(shownOff);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->loop, tick);
    }
}

// A null filter leaves the one the dialog opens with, MP3 for the proposal song.mp3. That is why
// tune.wav, whose ending is not one of the two formats, becomes tune.wav.mp3.
INSTANTIATE_TEST_SUITE_P(
    Choices, RealExportDialog,
    testing::Values(
        TypedCase{"AsProposed", nullptr, nullptr, "song.mp3", WebAudioFormat::Mp3},
        TypedCase{"OggFilter", "Ogg Vorbis (*.ogg)", nullptr, "song.ogg", WebAudioFormat::OggVorbis},
        TypedCase{"NoExtensionGetsTheFilters", "Ogg Vorbis (*.ogg)", "tune", "tune.ogg", WebAudioFormat::OggVorbis},
        TypedCase{"TypedOggUnderTheMp3Filter", nullptr, "tune.ogg", "tune.ogg", WebAudioFormat::OggVorbis},
        TypedCase{"TypedMp3UnderTheOggFilter", "Ogg Vorbis (*.ogg)", "tune.MP3", "tune.MP3", WebAudioFormat::Mp3},
        TypedCase{"AnotherExtensionKeepsItAndGetsTheFilters", nullptr, "tune.wav", "tune.wav.mp3",
                  WebAudioFormat::Mp3}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

// The level is chosen under the file type, and offered again at the next export.
TEST(RealExportDialogLevel, IsAnsweredAndOfferedAgain)
{
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
    QString firstRule;
    whenModal([&](QWidget* modal) {
        auto* rule = modal->findChild<QComboBox*>(QStringLiteral("levelCombo"));
        auto* target = modal->findChild<QDoubleSpinBox*>(QStringLiteral("loudnessSpin"));
        ASSERT_NE(rule, nullptr);
        ASSERT_NE(target, nullptr);
        firstRule = rule->currentText();
        EXPECT_FALSE(target->isEnabled()) << "the target is for the rule that takes one";
        // findText gives -1 for a text that is not in the list, and that index leaves no rule
        // picked, so a reworded entry must be changed here too.
        rule->setCurrentIndex(rule->findText(QStringLiteral("Every file at")));
        EXPECT_TRUE(target->isEnabled());
        target->setValue(-20);
        QTest::keyClick(modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    });
    const std::optional<ExportTarget> first = dialogs.chooseExportFile(FilePath(folder.file("a.mp3")));
    EXPECT_EQ(firstRule, "MIDI at -16 LUFS, recordings as they are");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->level, (ExportLevel{ExportLevel::Rule::Target, -20}));

    // Starts at a value other than the expected -20, so a function that never ran cannot pass.
    double offered = 0;
    whenModal([&](QWidget* modal) {
        auto* rule = modal->findChild<QComboBox*>(QStringLiteral("levelCombo"));
        ASSERT_NE(rule, nullptr);
        // Read before the rule changes. The same dialogs object opened the first dialog, so the
        // -20 has to come from that answer.
        offered = modal->findChild<QDoubleSpinBox*>(QStringLiteral("loudnessSpin"))->value();
        rule->setCurrentIndex(rule->findText(QStringLiteral("Keep the level as it is")));
        QTest::keyClick(modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    });
    const std::optional<ExportTarget> second = dialogs.chooseExportFile(FilePath(folder.file("b.mp3")));
    EXPECT_EQ(offered, -20);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->level.rule, ExportLevel::Rule::Keep);
}

// The dialog shows a name that is not UTF-8 as Windows-1252 and gives back the bytes on the
// disk: the proposal as it came, and a typed name as the file of the folder that reads so.
TEST(RealExportDialogBytes, TheAnswerIsThePathOnTheDisk)
{
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
    // E9 followed by a dot is not valid UTF-8, but in Windows-1252 it is U+00E9. This file has to
    // be on the disk for the typed name to find its bytes.
    writeBytes(folder.file("old\xE9.mp3"), "ID3");
    const FilePath proposed(folder.file("caf\xE9.mp3"));
    // The text put into the field and the bytes expected back. Null accepts the proposal, for
    // which no file exists.
    const std::pair<const char16_t*, QByteArray> cases[] = {
        {nullptr, proposed.bytes()},
        {u"old\u00E9.mp3", folder.file("old\xE9.mp3")},
    };
    for (const auto& [typed, written] : cases) {
        QString shown;
        // The initializer copies the structured binding, which a lambda could not capture directly
        // before C++20.
        whenModal([&, typed = typed](QWidget* modal) {
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            shown = name->text();
            // Put in whole: the test's key clicks take only ASCII.
            if (typed)
                name->setText(QString::fromUtf16(typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<ExportTarget> chosen = dialogs.chooseExportFile(proposed);
        EXPECT_EQ(shown, QStringLiteral("caf\u00E9.mp3"));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->path.bytes(), written);
    }
}

TEST(RealExportDialogCancel, GivesNothing)
{
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    // Escape rejects a QDialog, and the empty optional is how a caller tells a cancel from a
    // choice.
    whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.chooseExportFile(FilePath("/tmp/song.mp3")).has_value());
}

} // namespace

} // namespace tunewick
