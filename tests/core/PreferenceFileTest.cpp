#include "core/Error.h"
#include "core/PreferenceLines.h"

#include "tests/support/ErrorText.h"
#include "tests/support/StoredLines.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tunewick::cannotCreateFile;
using tunewick::Error;
using tunewick::errorOf;
using tunewick::kStored;
using tunewick::PreferenceLines;
using tunewick::StartValues;

namespace {

namespace fs = std::filesystem;

TEST(StartFolder, IsTheCurrentFolderAndNamesTheFileInIt)
{
    TempFolder folder;
    // The system reports the current folder with links resolved, so the expected path has to be
    // resolved too; a temporary folder reached through a link would differ otherwise.
    EXPECT_EQ(tunewick::captureStartFolder(), QByteArray::fromStdString(fs::canonical(folder.path().toStdString())));
    EXPECT_EQ(tunewick::preferenceFilePath("/some/folder"), "/some/folder/twpref.dat");
    // The root already ends in a separator, so no second one is added.
    EXPECT_EQ(tunewick::preferenceFilePath("/"), "/twpref.dat");
}

TEST(StartFolder, ADeletedCurrentFolderIsAClearError)
{
    TempFolder folder;
    fs::create_directory("gone");
    fs::current_path("gone");
    // A folder can be removed while it is current; asking for the current folder then fails.
    fs::remove(folder.file("gone").toStdString());
    const std::string message = errorOf([] { tunewick::captureStartFolder(); });
    EXPECT_TRUE(message.starts_with("Cannot determine the current folder: ")) << message;
}

TEST(PreferenceFileExists, OnlyARegularFileOrAnOwnLinkToOneCounts)
{
    TempFolder folder;
    writeBytes(folder.file("file"), "x");
    fs::create_directory("folder");
    // Opening a pipe for reading can block until someone writes to it, so the file's type has to
    // be settled without opening it.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_symlink("file", "link");
    // The link is there but its target is not, which counts as no file.
    fs::create_symlink("nowhere", "dangling");

    EXPECT_TRUE(tunewick::preferenceFileExists(folder.file("file")));
    EXPECT_TRUE(tunewick::preferenceFileExists(folder.file("link")));
    EXPECT_FALSE(tunewick::preferenceFileExists(folder.file("folder")));
    EXPECT_FALSE(tunewick::preferenceFileExists(folder.file("fifo")));
    EXPECT_FALSE(tunewick::preferenceFileExists(folder.file("dangling")));
    EXPECT_FALSE(tunewick::preferenceFileExists(folder.file("missing")));
}

TEST(PreferenceSave, WritesTheTextByteForByte)
{
    TempFolder folder;
    // Seven lines that mix LF, a lone CR and CR LF, with no break after the last.
    writeBytes(folder.file("twpref.dat"), "a\nb\rc\r\nd\r\ne\r\nf\ng");
    PreferenceLines lines;
    lines.load(folder.file("twpref.dat"));
    lines.save(folder.file("twpref.dat"));
    // Breaks come back as CR LF; the unended last line stays unended.
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng");
}

TEST(PreferenceSave, LinesBeyondFiveSurviveWritesAndASave)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored + "extra one\r\n" + QByteArray(5000, 'z') + "\r\n");
    PreferenceLines lines;
    lines.load(folder.file("twpref.dat"));
    lines.writeLine(2, "new");
    lines.save(folder.file("twpref.dat"));
    EXPECT_EQ(readBytes(folder.file("twpref.dat")),
              "\r\n1\r\nnew\r\n0\r\nC:\\old\\\r\n2\r\nextra one\r\n" + QByteArray(5000, 'z') + "\r\n");
}

// A short or empty file is completed to six lines when it is loaded, so "SaveAs Default" stores
// the fields in their lines and the window repairs the file.
TEST(PreferenceSave, AShortFileIsRepairedByTheNextSave)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", "\r\n\r\non-line\r\n\r\nlocal\r\n2"},
        {"a\r\nb\r\nc\r\n", "a\r\nb\r\non-line\r\n\r\nlocal\r\n2"},
    };
    for (const auto& [stored, saved] : cases) {
        TempFolder folder;
        writeBytes(folder.file("twpref.dat"), stored);
        PreferenceLines lines;
        lines.load(folder.file("twpref.dat"));
        EXPECT_EQ(lines.readLine(4), "");
        lines.writeLine(2, "on-line");
        lines.writeLine(4, "local");
        lines.writeLine(5, "2");
        lines.save(folder.file("twpref.dat"));
        EXPECT_EQ(readBytes(folder.file("twpref.dat")), saved) << "stored: " << stored.toStdString();
    }
}

TEST(StartValues, WithoutAFileAreTheFirstStartDefaults)
{
    // These differ from the built-in text, which has Include on and the example folders: a first
    // start shows Include off and empty folders.
    const StartValues values = tunewick::firstStartValues();
    EXPECT_EQ(values.include, "0");
    EXPECT_EQ(values.onlineFolder, "");
    EXPECT_EQ(values.source, "1");
    EXPECT_EQ(values.localFolder, "");
    EXPECT_EQ(values.mode, "1");
}

TEST(StartValues, AFirstStartSavesTheLinesAsChangedSinceTheLastLoad)
{
    TempFolder folder;
    PreferenceLines lines;
    EXPECT_FALSE(tunewick::preferenceFileExists(tunewick::preferenceFilePath(folder.path())));
    // Nothing was loaded, so this writes the built-in text.
    lines.save(tunewick::preferenceFilePath(folder.path()));
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), PreferenceLines::builtInText());
    // The lines stay in memory after a save, so the next one writes the same text with just this
    // line changed.
    lines.writeLine(5, "2");
    lines.save(tunewick::preferenceFilePath(folder.path()));
    EXPECT_TRUE(readBytes(folder.file("twpref.dat")).endsWith("\\sounds\\midi\\\r\n2\r\n"));
}

TEST(StartValues, WithAFileAreLinesOneToFive)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    PreferenceLines lines;
    ASSERT_TRUE(tunewick::preferenceFileExists(tunewick::preferenceFilePath(folder.path())));
    lines.load(tunewick::preferenceFilePath(folder.path()));
    const StartValues values = lines.startValues();
    EXPECT_EQ(values.include, "1");
    EXPECT_EQ(values.onlineFolder, "http://old.example/");
    EXPECT_EQ(values.source, "0");
    EXPECT_EQ(values.localFolder, "C:\\old\\");
    EXPECT_EQ(values.mode, "2");
    // Loading and reading the values leave the file as it was.
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kStored);
}

TEST(StartValues, AnOwnLinkToAnOwnFileIsReadAndSavedThrough)
{
    TempFolder folder;
    writeBytes(folder.file("real.dat"), kStored);
    fs::create_symlink("real.dat", "twpref.dat");
    PreferenceLines lines;
    ASSERT_TRUE(tunewick::preferenceFileExists(folder.file("twpref.dat")));
    lines.load(folder.file("twpref.dat"));
    EXPECT_EQ(lines.startValues().mode, "2");
    // The new line has to arrive in real.dat with the link still in place; renaming a new file
    // over twpref.dat itself would have replaced the link.
    lines.writeLine(5, "1");
    lines.save(folder.file("twpref.dat"));
    EXPECT_TRUE(fs::is_symlink(folder.file("twpref.dat").toStdString()));
    EXPECT_TRUE(readBytes(folder.file("real.dat")).endsWith("\r\n1\r\n"));
}

TEST(PreferenceErrors, AFolderNamedLikeTheFileCountsAsMissingAndCannotBeCreated)
{
    TempFolder folder;
    fs::create_directory("twpref.dat");
    EXPECT_FALSE(tunewick::preferenceFileExists(folder.file("twpref.dat")));
    EXPECT_EQ(errorOf([&] { PreferenceLines().save(folder.file("twpref.dat")); }),
              cannotCreateFile(folder.file("twpref.dat")).toStdString());
}

TEST(PreferenceErrors, AWriteProtectedFileIsNotReplaced)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    // Renaming over a file needs write permission on the folder only, so the file's own mode would
    // not stop a replacement. The save has to heed it by itself, and for root as well, since this
    // test is not skipped there.
    fs::permissions("twpref.dat", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(errorOf([&] { PreferenceLines().save(folder.file("twpref.dat")); }),
              cannotCreateFile(folder.file("twpref.dat")).toStdString());
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kStored);
}

TEST(PreferenceErrors, AReadOnlyFolderCannotTakeTheFile)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root may write into any folder";
    TempFolder folder;
    fs::permissions(folder.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorOf([&] { PreferenceLines().save(folder.file("twpref.dat")); }),
              cannotCreateFile(folder.file("twpref.dat")).toStdString());
}

TEST(PreferenceErrors, AnUnreadableFileCannotBeOpened)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root may read any file";
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    fs::permissions("twpref.dat", fs::perms::owner_write);
    PreferenceLines lines;
    EXPECT_EQ(errorOf([&] { lines.load(folder.file("twpref.dat")); }),
              "Cannot open file " + folder.file("twpref.dat").toStdString());
    // A failed load leaves the text from before it, here the built-in one.
    EXPECT_EQ(lines.text(), PreferenceLines::builtInText());
}

TEST(PreferenceErrors, AFileLargerThanTheCapacityIsRefusedAndTheTextStays)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), "");
    // Sparse: no disk is spent on it.
    fs::resize_file("twpref.dat", tunewick::kPreferenceCapacity + 1);
    // The file is one byte past the capacity, the smallest size that must be refused.
    PreferenceLines lines;
    EXPECT_EQ(errorOf([&] { lines.load(folder.file("twpref.dat")); }), "Text exceeds memo capacity");
    EXPECT_EQ(lines.text(), PreferenceLines::builtInText());
}

// A write that runs out of room (here: the file-size limit, as on a full disk) is reported,
// and the stored defaults are left whole instead of half written.
TEST(PreferenceErrors, AShortWriteIsReportedAndTheOldFileStaysWhole)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    PreferenceLines lines;
    // The text now exceeds the 1024 bytes allowed below, so the write fails partway.
    lines.writeLine(2, QByteArray(4000, 'n'));

    // Passing the file-size limit raises SIGXFSZ, which ends the process by default. While the
    // signal is ignored, the write fails with an error the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered; an ordinary user may raise it again up to the hard limit,
    // but could not restore a lowered hard one.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = errorOf([&] { lines.save(folder.file("twpref.dat")); });
    // The limit and the handler are put back before the expectations, because the limit holds for
    // the whole process, including test output written to a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Stream write error");
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kStored);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path().toStdString()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

} // namespace
