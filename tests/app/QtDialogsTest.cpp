/*
 * Checks the message boxes and the sound file dialog of QtDialogs by opening them for real and
 * answering them from within. Each call blocks until its box is closed, so a ModalCloser or a
 * whenModal callback has to be set up before the call; it acts while the box is open, noting what
 * is shown and closing it. The expectations on those notes run once the call has returned. The
 * last test makes two calls on one QtDialogs, the second looking for what the first left behind.
 */
#include "app/QtDialogs.h"

#include "tests/support/ModalCloser.h"
#include "tests/support/Widgets.h"

#include "tests/support/OwnApplication.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

class RealDialogs : public testing::Test {
protected:
    // Declared above dialogs so that it is built first and destroyed last: Qt's widgets need a
    // living application object.
    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
};

TEST_F(RealDialogs, ErrorBoxHasTheStopIconAnOkButtonAndTheApplicationTitle)
{
    ModalCloser closer(QMessageBox::Ok);
    dialogs.showError(QStringLiteral("Cannot open file /x/twpref.dat."));
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0].title, "Tools");
    EXPECT_EQ(closer.seen[0].text, "Cannot open file /x/twpref.dat.");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen[0].buttons, QMessageBox::Ok);
}

TEST_F(RealDialogs, ConfirmAsksWithYesAsTheDefault)
{
    ModalCloser closer(QMessageBox::Yes);
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("Go on ?")));
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0].title, "Confirm");
    EXPECT_EQ(closer.seen[0].text, "Go on ?");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(closer.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(closer.seen[0].defaultButton, QMessageBox::Yes);
}

TEST_F(RealDialogs, ConfirmAnswersNoToNoAndToEscape)
{
    // A new closer for each answer, so that seen counts the one box of its own round and not both.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::NoButton}) {
        ModalCloser closer(answer);
        EXPECT_FALSE(dialogs.confirm(QStringLiteral("Go on ?"))) << "answer " << answer;
        EXPECT_EQ(closer.seen.size(), 1);
    }
}

TEST_F(RealDialogs, WarningHasTheExclamationIconAndOneOkButton)
{
    ModalCloser closer(QMessageBox::Ok);
    dialogs.warn(QStringLiteral("Couldn't open a.mid"));
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0].title, "Warning");
    EXPECT_EQ(closer.seen[0].text, "Couldn't open a.mid");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(closer.seen[0].buttons, QMessageBox::Ok);
}

TEST_F(RealDialogs, FileDialogAddsMidToATypedNameAndOffersTheLastChoiceAgain)
{
    TempFolder folder;
    QStringList filters;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        // Wave is picked and the name typed without an extension, yet the file expected below is
        // song.mid: the ending added does not follow the chosen filter.
        dialog->selectNameFilter(QStringLiteral("Wave (.wav) (*.[wW][aA][vV])"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("song"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<FilePath> chosen = dialogs.chooseSoundFile();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters.mid(0, 2), QStringList({"Midi (.mid) (*.[mM][iI][dD])", "Wave (.wav) (*.[wW][aA][vV])"}));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->bytes(), folder.file("song.mid"));

    QStringList offered;
    QString offeredFilter;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedFiles();
        offeredFilter = dialog->selectedNameFilter();
        dialog->reject();
    });
    EXPECT_FALSE(dialogs.chooseSoundFile().has_value()) << "cancelled";
    EXPECT_EQ(offered, QStringList(QString::fromLocal8Bit(chosen->bytes())));
    // Shorter than the entry selected in the first dialog, "Wave (.wav) (*.[wW][aA][vV])": the
    // dialog reads its selected filter back without the patterns, while nameFilters() keeps them.
    EXPECT_EQ(offeredFilter, "Wave (.wav)");
}

} // namespace

} // namespace tunewick
