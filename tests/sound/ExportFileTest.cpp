// How an export's output replaces a file, and what it does on a failure or a signal, below the
// window and the command line alike.
#include "core/ExportRules.h"
#include "core/FileReplacement.h"
#include "sound/WebAudio.h"
#include "system/StopSignals.h"

#include "tests/support/ErrorText.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

// Names come back as a sorted set, so the order in which the folder is read does not matter. The
// iterator skips only "." and "..", so a leftover temporary shows up even if its name starts with
// a dot.
std::set<std::string> filesIn(const QByteArray& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        names.insert(entry.path().filename().string());
    return names;
}

// The check does not end the test: if stat fails, the caller gets a zeroed struct, and its own
// comparisons then run on zeros.
struct stat statusOf(const QByteArray& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.constData(), &status), 0) << path.constData();
    return status;
}

// Writes bytes through a replacement and commits it.
std::string replaceWith(const QByteArray& path, const QByteArray& bytes,
                        FileReplacement::Temporary temporary = FileReplacement::Temporary::Unnamed)
{
    return errorOf([&] {
        FileReplacement file(FilePath(path), kExportReplacement, temporary);
        EXPECT_EQ(::write(file.fd(), bytes.constData(), size_t(bytes.size())), bytes.size());
        file.commit();
    });
}

void exportQuietly(const QByteArray& input, const QByteArray& output, WebAudioFormat format)
{
    exportWebAudio(planWebAudioExport(FilePath(input), FilePath(output), format), [](double) { return true; });
}

// --- The rules -------------------------------------------------------------------------------

// --- The replacement -------------------------------------------------------------------------

class Replacement : public testing::TestWithParam<FileReplacement::Temporary> {};

TEST_P(Replacement, WritesANewFileWithTheUsualModeAndNothingElse)
{
    TempFolder folder;
    // The umask belongs to the whole process, so the old one is put back right after the write.
    // With 022 a new file asked for as 0666 ends up as 0666 & ~022 = 0644, the mode expected
    // below.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(replaceWith("new.mp3", "new", GetParam()), "");
    ::umask(mask);
    EXPECT_EQ(readBytes("new.mp3"), "new");
    EXPECT_EQ(statusOf("new.mp3").st_mode & 07777, 0644U);
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"new.mp3"});
}

TEST_P(Replacement, LeavesNothingAndTheOldFileWhenNotCommitted)
{
    TempFolder folder;
    writeBytes("out.mp3", "old");
    {
        FileReplacement file(FilePath("out.mp3"), kExportReplacement, GetParam());
        EXPECT_EQ(file.isUnnamed(), GetParam() == FileReplacement::Temporary::Unnamed);
        EXPECT_EQ(::write(file.fd(), "new", 3), 3);
    }
    EXPECT_EQ(readBytes("out.mp3"), "old");
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"out.mp3"});
}

TEST_P(Replacement, KeepsTheModeOfTheFileItReplaces)
{
    TempFolder folder;
    writeBytes("out.mp3", "old");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so finding it
    // afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod("out.mp3", 0640), 0);
    EXPECT_EQ(replaceWith("out.mp3", "new", GetParam()), "");
    EXPECT_EQ(readBytes("out.mp3"), "new");
    EXPECT_EQ(statusOf("out.mp3").st_mode & 07777, 0640U);
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"out.mp3"});
}

// Names up to the longest a folder takes: the temporary name does not grow with them.
TEST_P(Replacement, TakesNamesAsLongAsTheFileSystemAllows)
{
    TempFolder folder;
    for (const int length : {239, 245, 252, 255}) {
        // The length counts the four characters of ".mp3": 255 gives 251 letters and the
        // extension. A temporary named by adding a suffix to such a name would pass the usual
        // limit of 255 bytes.
        const QByteArray name = QByteArray(length - 4, 'n') + ".mp3";
        EXPECT_EQ(replaceWith(name, "new", GetParam()), "") << length;
        // The first call creates the file and the second replaces it, so both paths meet each
        // length.
        EXPECT_EQ(replaceWith(name, "newer", GetParam()), "") << length;
        EXPECT_EQ(readBytes(name), "newer") << length;
    }
    // Four lengths give four different names; a fifth entry would be a leftover temporary.
    EXPECT_EQ(filesIn(folder.path()).size(), 4U);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, Replacement,
                         testing::Values(FileReplacement::Temporary::Unnamed, FileReplacement::Temporary::Named),
                         [](const auto& info) {
                             return info.param == FileReplacement::Temporary::Unnamed ? "Unnamed" : "Named";
                         });

TEST(ReplacementOwner, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make a file of another user";
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    writeBytes("out.ogg", "old");
    ASSERT_EQ(::chown("out.ogg", kOtherUid, kOtherGid), 0);
    ASSERT_EQ(::chmod("out.ogg", 0640), 0);
    exportQuietly("tone.wav", "out.ogg", WebAudioFormat::OggVorbis);
    const struct stat status = statusOf("out.ogg");
    EXPECT_EQ(status.st_uid, kOtherUid);
    EXPECT_EQ(status.st_gid, kOtherGid);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    // The old content was three bytes, so a size above 1000 shows that the encoded sound took its
    // place.
    EXPECT_GT(status.st_size, 1000);
    // The parentheses keep the comma between the braces from splitting the macro's arguments.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"out.ogg", "tone.wav"}));
}

// As an ordinary user (as root: handed to another user first), who owns the file.
TEST(ReplacementOwner, AnOrdinaryUserKeepsTheGroupAndModeOfTheirFile)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    writeBytes("out.ogg", "old");
    // An unusual mode, with less for the group than for others, that the common umask of 022 would
    // not produce by chance.
    ASSERT_EQ(::chmod("out.ogg", 0604), 0);
    EXPECT_EQ(asOrdinaryUser(folder, [] { return replaceWith("out.ogg", "new"); }), "");
    const struct stat status = statusOf("out.ogg");
    EXPECT_EQ(readBytes("out.ogg"), "new");
    EXPECT_EQ(status.st_mode & 07777, 0604U);
    EXPECT_EQ(status.st_uid, runningAsRoot() ? kOtherUid : ::geteuid());
    EXPECT_EQ(status.st_gid, runningAsRoot() ? kOtherGid : ::getegid());
}

// A member of the file's group may write it but cannot give a new file its owner: the old file
// stays, rather than be torn by writing it in place.
TEST(ReplacementOwner, AFileThatANewOneCouldNotKeepTheOwnerOfIsLeftAlone)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make users and groups of its own";
    TempFolder folder;
    writeBytes("out.ogg", "old");
    ASSERT_EQ(::chown("out.ogg", kOtherUid, kOtherGid), 0);
    // The group may write the file, and below it may also create files in the folder. Neither
    // permission stands in the way, which leaves ownership as the reason for the refusal.
    ASSERT_EQ(::chmod("out.ogg", 0664), 0);
    ASSERT_EQ(::chown(folder.path().constData(), 0, kOtherGid), 0);
    ASSERT_EQ(::chmod(folder.path().constData(), 0775), 0);
    EXPECT_EQ(asUser(kGroupMemberUid, kGroupMemberUid, {kOtherGid}, [] { return replaceWith("out.ogg", "new"); }),
              "Cannot write out.ogg: it belongs to another user or group, and a new file could not keep them");
    EXPECT_EQ(readBytes("out.ogg"), "old");
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"out.ogg"});
}

// A sound file is no program: whatever the old file's bits, the new one has none of the set-id
// or sticky bits.
TEST_P(Replacement, NeverCarriesTheSetIdOrStickyBits)
{
    TempFolder folder;
    for (const mode_t mode : {04755, 02755, 01755, 06775}) {
        writeBytes("out.mp3", "old");
        ASSERT_EQ(::chmod("out.mp3", mode), 0);
        EXPECT_EQ(replaceWith("out.mp3", "new", GetParam()), "");
        EXPECT_EQ(statusOf("out.mp3").st_mode & 07777, mode & 0777) << std::oct << mode;
    }
}

// The link's place takes a new file of the user's; what it led to stays as it was, however
// its owner and mode read. As root, a link to another user's set-user-ID file.
TEST_P(Replacement, ALinkIsReplacedByANewFileOfTheUsersAndItsTargetStays)
{
    TempFolder folder;
    writeBytes("program", "old");
    if (runningAsRoot()) {
        ASSERT_EQ(::chown("program", kOtherUid, kOtherGid), 0);
    }
    ASSERT_EQ(::chmod("program", 04755), 0);
    fs::create_symlink("program", "out.mp3");
    const mode_t mask = ::umask(022);
    EXPECT_EQ(replaceWith("out.mp3", "new", GetParam()), "");
    ::umask(mask);
    struct stat link {};
    ASSERT_EQ(::lstat("out.mp3", &link), 0);
    EXPECT_TRUE(S_ISREG(link.st_mode));
    EXPECT_EQ(link.st_mode & 07777, 0644U);
    EXPECT_EQ(link.st_uid, ::geteuid());
    EXPECT_EQ(readBytes("out.mp3"), "new");
    EXPECT_EQ(readBytes("program"), "old");
    EXPECT_EQ(statusOf("program").st_mode & 07777, 04755U);
}

// A link's target is not what is judged: one to a read-only file is replaced like any new file.
TEST_P(Replacement, ALinkToAReadOnlyFileIsJudgedByItsOwnFolder)
{
    TempFolder folder;
    writeBytes("kept", "old");
    ASSERT_EQ(::chmod("kept", 0444), 0);
    fs::create_symlink("kept", "out.mp3");
    EXPECT_EQ(replaceWith("out.mp3", "new", GetParam()), "");
    EXPECT_FALSE(fs::is_symlink("out.mp3"));
    EXPECT_EQ(readBytes("out.mp3"), "new");
    EXPECT_EQ(readBytes("kept"), "old");
}

TEST(ReplacementRefused, AReadOnlyFileIsNotReplaced)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(0.5));
    writeBytes("out.ogg", "old");
    // This test also runs as root, whom mode bits do not stop, and the folder itself would allow a
    // rename over the file. The refusal therefore has to come from looking at the mode.
    ASSERT_EQ(::chmod("out.ogg", 0444), 0);
    EXPECT_EQ(errorOf([] { exportQuietly("tone.wav", "out.ogg", WebAudioFormat::OggVorbis); }),
              "Cannot write out.ogg: the file is read-only");
    EXPECT_EQ(readBytes("out.ogg"), "old");
    EXPECT_EQ(statusOf("out.ogg").st_mode & 07777, 0444U);
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"out.ogg", "tone.wav"}));
}

// Run as an ordinary user (as root, by the unprivileged ctest entry), where permissions hold.
TEST(ReplacementRefused, AWritableFileInAFolderWeCannotWriteNamesTheFolder)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root writes anywhere";
    TempFolder folder;
    fs::create_directory("locked");
    writeBytes("locked/out.ogg", "old");
    // Read and execute let the folder be listed and entered, but no entry can be created in it.
    // The file inside stays writable.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(replaceWith("locked/out.ogg", "new"),
              "Cannot write locked/out.ogg: the folder locked does not let you create files, which replacing a "
              "file safely needs");
    EXPECT_EQ(readBytes("locked/out.ogg"), "old");
    // Removing the file inside needs write permission on its folder, so it is given back before
    // the temporary folder goes.
    fs::permissions("locked", fs::perms::owner_all);
}

TEST(ReplacementRefused, WhatIsNotAFileIsNamed)
{
    TempFolder folder;
    fs::create_directory("taken.ogg");
    EXPECT_EQ(replaceWith("taken.ogg", "new"), "Cannot write taken.ogg: it is a folder");
    EXPECT_EQ(replaceWith("missing/out.ogg", "new"), "Cannot write missing/out.ogg: the folder missing does not exist");
    EXPECT_EQ(replaceWith("/dev/null", "new"), "Cannot write /dev/null: it is not a regular file");
    // A folder that is there but holds no new files: saying it does not exist would be false.
    EXPECT_EQ(replaceWith("/proc/out.ogg", "new"), "Cannot write /proc/out.ogg: the folder /proc cannot take files");
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"taken.ogg"});
}

// Where only a named temporary can be had, a signal still leaves nothing: it is noted, the
// replacement goes, and then the program ends the way the signal asks.
TEST(ReplacementSignal, ANamedTemporaryIsRemovedBeforeTheSignalEndsTheProgram)
{
    TempFolder folder;
    writeBytes("out.mp3", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StopSignals stop;
        {
            FileReplacement file(FilePath("out.mp3"), kExportReplacement, FileReplacement::Temporary::Named);
            (void)!::write(file.fd(), "new", 3);
            ::raise(SIGTERM);
            if (stop.received() != SIGTERM || filesIn(".").size() != 2)
                _exit(3);
        }
        StopSignals::endProgram(stop.received());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readBytes("out.mp3"), "old");
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"out.mp3"});
}

// A killed writer's hidden temporary is removed by the next writer in the folder; a running
// writer's, and what is not ours, stay.
TEST(ReplacementSignal, AKilledWritersTemporaryIsRemovedByTheNextWriter)
{
    TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement file(FilePath("out.mp3"), kExportReplacement, FileReplacement::Temporary::Named);
        (void)!::write(file.fd(), "partial", 7);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    const std::set<std::string> whileWriting = filesIn(folder.path());
    ASSERT_EQ(whileWriting.size(), 1U);
    const std::string left = *whileWriting.begin();

    // While its writer runs, the temporary is in use.
    EXPECT_EQ(replaceWith("other.mp3", "new", FileReplacement::Temporary::Named), "");
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{left, "other.mp3"}));

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    writeBytes(".tunewick-notours", "kept");
    for (const auto temporary : {FileReplacement::Temporary::Unnamed, FileReplacement::Temporary::Named}) {
        writeBytes(QByteArray::fromStdString(left), "partial");
        EXPECT_EQ(replaceWith("out.mp3", "new", temporary), "");
        EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{".tunewick-notours", "other.mp3", "out.mp3"}));
    }
}

// --- The input -------------------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    qint64 newSize; // relative to the old
};

class InputChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(InputChange, IsNamedAndLeavesTheOldOutput)
{
    TempFolder folder;
    writeBytes("tone.wav", soundfiles::wave(4));
    writeBytes("out.ogg", "old");
    const qint64 size = qint64(fs::file_size("tone.wav"));
    bool changed = false;
    const std::string error = errorOf([&] {
        exportWebAudio(planWebAudioExport(FilePath("tone.wav"), FilePath("out.ogg"), WebAudioFormat::OggVorbis),
                       [&](double fraction) {
                           if (fraction > 0.3 && !changed) {
                               fs::resize_file("tone.wav", std::uintmax_t(size + GetParam().newSize));
                               changed = true;
                           }
                           return true;
                       });
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(error, "tone.wav changed while it was being exported");
    EXPECT_EQ(readBytes("out.ogg"), "old");
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"out.ogg", "tone.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputChange,
                         testing::Values(ChangeCase{"Shrinks", -100000}, ChangeCase{"Grows", 100000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
