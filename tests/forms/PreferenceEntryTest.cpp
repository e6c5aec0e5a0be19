// Where the window finds its preference file, and what it will not read or write there.
#include "forms/MainWindow.h"

#include "tests/support/FakeDialogs.h"
#include "tests/support/OtherUser.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

// Builds the exact text the window reports when it will not create or save its file; the path
// bytes are decoded as UTF-8, so it serves only paths that are valid UTF-8.
QString cannotCreate(const QByteArray& path)
{
    return "Cannot create file " + QString::fromUtf8(path) + ".";
}

TEST(PreferenceEntry, AStartFolderWhoseNameIsNotUtf8HoldsTheFile)
{
    TempFolder folder;
    // The byte E9 opens a three-byte UTF-8 sequence, and no continuation bytes follow it here, so
    // the name cannot be decoded as UTF-8.
    ASSERT_EQ(::mkdir("caf\xE9", 0700), 0);
    // The window looks in the folder it is started in, so this has to come before the form is
    // built.
    ASSERT_EQ(::chdir("caf\xE9"), 0);
    const QByteArray path = folder.file("caf\xE9/twpref.dat");
    {
        // The inner block destroys the form before its folder is removed.
        FakeDialogs dialogs;
        RecordingPlayer player;
        MainWindow form(dialogs, player);
        QTest::mouseClick(control(&form, "saveDefaultsButton"), Qt::LeftButton);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(' ').toStdString();
        // Six lines, 0 to 5, each ended by CR LF: the even ones empty, the odd ones holding 1.
        EXPECT_EQ(readBytes(path), "\r\n1\r\n\r\n1\r\n\r\n1\r\n");
    }
    // Qt's own clean-up cannot name it.
    fs::current_path(folder.path().toStdString());
    fs::remove_all(folder.file("caf\xE9").toStdString());
}

TEST(PreferenceEntry, ADanglingLinkMakesTheFirstStartCreateNothing)
{
    TempFolder folder;
    // The target does not exist. An ordinary creating open would follow the link and make
    // cron-job, which is what the later check rules out.
    fs::create_symlink("cron-job", "twpref.dat");
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    // Nothing has been clicked, so this single error comes from the constructor alone.
    EXPECT_EQ(dialogs.errors, QStringList(cannotCreate(folder.file("twpref.dat"))));
    EXPECT_FALSE(fs::exists(folder.file("cron-job").toStdString()));
    // is_symlink looks at the link itself, so it holds without a target and also shows that the
    // link was not replaced by a plain file.
    EXPECT_TRUE(fs::is_symlink(folder.file("twpref.dat").toStdString()));
}

// A link planted by another user where root starts the program: neither read nor written.
TEST(PreferenceEntry, ALinkPlantedByAnotherUserIsNeitherLoadedNorSaved)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make a link of another user";
    TempFolder folder;
    const QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\n";
    writeBytes(folder.file("passwd"), passwd);
    fs::create_symlink("passwd", "twpref.dat");
    // lchown changes the owner of the link; chown would follow it and give away passwd instead.
    ASSERT_EQ(::lchown("twpref.dat", kOtherUid, kOtherGid), 0);
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    EXPECT_EQ(control<QLineEdit>(&form, "onlineFolderEdit")->text(), "");
    QTest::mouseClick(control(&form, "saveDefaultsButton"), Qt::LeftButton);
    // One refusal comes from the start and one from the click on save, both with the same text.
    EXPECT_EQ(dialogs.errors,
              QStringList({cannotCreate(folder.file("twpref.dat")), cannotCreate(folder.file("twpref.dat"))}));
    EXPECT_EQ(readBytes(folder.file("passwd")), passwd);
}

} // namespace

} // namespace tunewick
