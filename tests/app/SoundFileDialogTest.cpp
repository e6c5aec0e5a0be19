/*
 * Checks which files the sound file and soundfont dialogs offer, by reading the name filters off
 * the open dialog and trying file names against them. patternsOf cuts the wildcards out of a
 * filter entry and matches runs a name through them, so patterns are judged by what they accept.
 * The sound file tests get their entries from offeredFilters, which opens the dialog, copies them
 * and cancels. The soundfont test drives its dialog itself, since it also takes a file.
 */
#include "app/QtDialogs.h"

#include "sound/SoundFileTypes.h"
#include "tests/support/ModalCloser.h"
#include "tests/support/OwnApplication.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

// The patterns of a filter entry, "Description (*.a *.b)".
QStringList patternsOf(const QString& filter)
{
    // The last bracket, because the description can hold one too: in "Midi (.mid)
    // (*.[mM][iI][dD])" it is at index 12 of 28 characters, so mid(13, 14) gives "*.[mM][iI][dD]".
    // The entry has to end with the closing bracket, which the - 2 leaves out.
    const qsizetype open = filter.lastIndexOf(u'(');
    return filter.mid(open + 1, filter.size() - open - 2).split(u' ');
}

// The expression made from a wildcard is anchored, so a pattern must cover the whole name. It is
// also case-sensitive, so accepting capitals is up to the pattern itself.
bool matches(const QString& filter, const QString& name)
{
    for (const QString& pattern : patternsOf(filter))
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
            return true;
    return false;
}

class SoundFileDialog : public testing::Test {
protected:
    // Also sets selected, which stays empty until this has run. The lambda fills both while
    // chooseSoundFile blocks, so they are ready when it returns.
    QStringList offeredFilters()
    {
        QStringList filters;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            dialog->reject();
        });
        dialogs.chooseSoundFile();
        return filters;
    }

    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
    TempFolder folder;
    QString selected;
};

TEST_F(SoundFileDialog, MidiThenWaveThenEverySoundFileThePlayerOpens)
{
    const QStringList filters = offeredFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters[0].startsWith("Midi (.mid) ("));
    EXPECT_TRUE(filters[1].startsWith("Wave (.wav) ("));
    EXPECT_TRUE(filters[2].startsWith("All sound files ("));
    EXPECT_EQ(selected, "Midi (.mid)") << "MIDI at first use";
    for (const QString& extension : soundFileExtensions()) {
        EXPECT_TRUE(matches(filters[2], "song." + extension)) << extension.toStdString();
        EXPECT_TRUE(matches(filters[2], "SONG." + extension.toUpper())) << extension.toStdString();
    }
    // Without this, a pattern as wide as * would pass the loop above.
    EXPECT_FALSE(matches(filters[2], "notes.txt"));
}

// The other way round from the test above: a file of any kind the player plays can be chosen,
// so no playable kind is left out of the list of extensions.
TEST_F(SoundFileDialog, AFileOfEveryKindThePlayerPlaysIsOffered)
{
    const QStringList filters = offeredFilters();
    ASSERT_EQ(filters.size(), 3);
    for (const soundfiles::SoundFormat& format : soundfiles::playedFormats())
        EXPECT_TRUE(matches(filters[2], QStringLiteral("song.") + QLatin1String(format.extension)))
            << format.extension << ": " << format.kind;
}

TEST_F(SoundFileDialog, TheFirstTwoMatchTheirExtensionInAnyCaseAndNoOther)
{
    const QStringList filters = offeredFilters();
    ASSERT_EQ(filters.size(), 3);
    for (const char* name : {"a.mid", "UPPER.MID", "Mixed.Mid"})
        EXPECT_TRUE(matches(filters[0], QString::fromLatin1(name))) << name;
    for (const char* name : {"a.wav", "UPPER.WAV", "Mixed.Wav"})
        EXPECT_TRUE(matches(filters[1], QString::fromLatin1(name))) << name;
    // The pattern ends at the d, which leaves the last i of a.midi unmatched.
    EXPECT_FALSE(matches(filters[0], "a.midi"));
    EXPECT_FALSE(matches(filters[0], "a.wav"));
    EXPECT_FALSE(matches(filters[1], "a.mid"));
}

// The soundfont's dialog: it starts at the bank in use, offers soundfonts first and any file
// after, and gives back the file taken.
TEST_F(SoundFileDialog, TheSoundfontDialogStartsAtTheBankInUseAndGivesTheFileTaken)
{
    // Both lie in one folder because the name put in below has no path: it is looked up in the
    // folder where the dialog started, that of inuse.sf2.
    writeBytes(folder.file("inuse.sf2"), soundfiles::soundFontOutline(128));
    writeBytes(folder.file("other.sf3"), soundfiles::soundFontOutline(128));
    QString startedAt;
    QStringList filters;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "soundFontDialog");
        startedAt = dialog->selectedFiles().value(0);
        filters = dialog->nameFilters();
        // The name put in whole: typed, the completer's popup would take the Return.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("other.sf3"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<FilePath> taken = dialogs.chooseSoundFontFile(FilePath(folder.file("inuse.sf2")));
    EXPECT_EQ(startedAt, QString::fromLocal8Bit(folder.file("inuse.sf2")));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(matches(filters[0], "Bank.sf2"));
    EXPECT_TRUE(matches(filters[0], "Bank.sf3"));
    EXPECT_FALSE(matches(filters[0], "Bank.mid"));
    EXPECT_TRUE(matches(filters[1], "notes.txt"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->bytes(), folder.file("other.sf3"));

    // No bank is given this time and the dialog is cancelled: the answer must be empty, not the
    // file taken before.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(dialogs.chooseSoundFontFile({}));
}

} // namespace

} // namespace tunewick
