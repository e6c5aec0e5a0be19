/*
 * Puts the preference file in places where reading or writing it must fail: a pipe of its name, a
 * deleted current folder, a full disk. Each test prepares the fault before the window is made or
 * before a button is clicked, then compares the errors shown and what is left on disk. The current
 * folder, and in two tests the root or the mounts, belong to the whole process, so the order of
 * these steps matters.
 */
#include "tests/support/MainWindowDriver.h"
#include "tests/support/PrivateRoot.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/StoredLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

QString cannotCreate(const TempFolder& folder)
{
    return shownCannotCreateFile(folder.file("twpref.dat"));
}

// Creating the window must not wait for a writer on the pipe: it is not a file.
TEST(PreferenceFaults, APipeNamedLikeTheFileCountsAsMissingAndDoesNotBlock)
{
    TempFolder folder;
    // The relative name and the folder's own path mean the same place here, since TempFolder makes
    // itself the current folder.
    ASSERT_EQ(mkfifo("twpref.dat", 0600), 0);
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    EXPECT_EQ(dialogs.errors, QStringList(cannotCreate(folder)));
    // The window must not have replaced the pipe by a regular file.
    EXPECT_TRUE(fs::is_fifo(folder.file("twpref.dat").toStdString()));
}

TEST(PreferenceFaults, ADeletedCurrentFolderIsReportedByClearAndSave)
{
    TempFolder outer;
    fs::create_directory("start");
    fs::current_path("start");
    writeBytes("twpref.dat", kStored);
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    // Noted while the folder exists. Save is expected to name this path, though the current folder
    // can no longer be asked for.
    const QByteArray oldPath = outer.file("start/twpref.dat");
    fs::remove_all(outer.file("start").toStdString());

    QTest::mouseClick(control(&form, "exampleButton"), Qt::LeftButton);
    QTest::mouseClick(control(&form, "clearButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith("Cannot determine the current folder: "))
        << dialogs.errors[0].toStdString();
    // Clear ended where it failed: Example is back, the fields still show the example.
    EXPECT_FALSE(control(&form, "exampleButton")->isHidden());
    EXPECT_EQ(control<QLineEdit>(&form, "localFolderEdit")->text(), "\\sounds\\midi\\");

    QTest::mouseClick(control(&form, "saveDefaultsButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_EQ(dialogs.errors[1], shownCannotCreateFile(oldPath));
}

TEST(PreferenceFaults, StartedInADeletedFolderSaveDoesNotWriteAtTheRoot)
{
    // A returned reason means that the private root could not be had, so the test is skipped
    // before anything is tried at "/".
    if (const QByteArray reason = enterPrivateRoot(); !reason.isEmpty())
        GTEST_SKIP() << "no root of our own to write at: " << reason.toStdString();
    TempFolder outer;
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(outer.file("gone").toStdString());
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    QTest::mouseClick(control(&form, "saveDefaultsButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 2);
    for (const QString& error : dialogs.errors)
        EXPECT_TRUE(error.startsWith("Cannot determine the current folder: ")) << error.toStdString();
    // With no current folder, an empty folder name joined to the file name would give this path.
    EXPECT_FALSE(fs::exists("/twpref.dat"));
}

// A small file system of our own, in a mount namespace of our own, filled to the last byte.
TEST(PreferenceFaults, SaveOnAFullDiskReportsAStreamWriteErrorAndKeepsTheOldFile)
{
    TempFolder folder;
    // Marking the mounts private, submounts included, keeps the tmpfs below from showing up
    // outside this process's namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root): " << std::strerror(errno);
    ASSERT_EQ(mount("tunewick-test", folder.path().constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // The current folder still refers to the directory under the new mount. Entering the path
    // again leads onto the tmpfs.
    fs::current_path(folder.path().toStdString());
    writeBytes("twpref.dat", kStored);
    {
        std::FILE* filler = std::fopen("filler", "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(512, 'f');
        // Flushing after every block makes a full disk show in the loop's condition, instead of
        // staying hidden in the stream's buffer until the close.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
        std::fclose(filler);
    }

    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    ASSERT_TRUE(dialogs.errors.isEmpty());
    // A long text, so that the new file needs room that the disk no longer has.
    control<QLineEdit>(&form, "onlineFolderEdit")->setText(QString(2000, u'n'));
    QTest::mouseClick(control(&form, "saveDefaultsButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.errors, QStringList("Stream write error."));
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kStored);
    // Leaves the mount first, so that the process does not keep the file system in use.
    fs::current_path("/");
    umount2(folder.path().constData(), MNT_DETACH);
}

} // namespace

} // namespace tunewick
