// What keeps a save from corrupting the defaults or reaching a file that is not ours.
#include "core/Error.h"
#include "core/PreferenceLines.h"

#include "tests/support/ErrorText.h"
#include "tests/support/OtherUser.h"
#include "tests/support/StoredLines.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using tunewick::Error;
using tunewick::errorOf;
using tunewick::kStored;
using tunewick::PreferenceLines;

namespace {

namespace fs = std::filesystem;

const QByteArray kSaved = "\r\n1\r\nnew\r\n0\r\nC:\\old\\\r\n2\r\n";

// Save failures are compared with this whole text, path included, so a save that named some other
// path in its message would fail the test.
std::string cannotCreate(const QByteArray& path)
{
    return "Cannot create file " + path.toStdString();
}

std::string cannotOpen(const QByteArray& path)
{
    return "Cannot open file " + path.toStdString();
}

// kStored with line 2 changed to "new", saved to path.
std::string saveChanged(const QByteArray& path)
{
    // Load and save share one errorOf, and the text tells which of them failed: "Cannot open"
    // comes from load, "Cannot create" from save. An empty string means both went through.
    return errorOf([&] {
        PreferenceLines lines;
        lines.load(path);
        lines.writeLine(2, "new");
        lines.save(path);
    });
}

qsizetype entriesIn(const QByteArray& folder)
{
    // A default-constructed iterator marks the end, so the distance is the number of entries. A
    // result of 1 after a save means that nothing was left beside the preference file.
    return std::distance(fs::directory_iterator(folder.toStdString()), fs::directory_iterator());
}

struct stat statusOf(const QByteArray& path)
{
    // The word struct is needed because the function stat hides the type of the same name. Zeroing
    // keeps the result defined when the call fails, since EXPECT_EQ lets the function go on.
    struct stat status {};
    EXPECT_EQ(::stat(path.constData(), &status), 0) << path.toStdString();
    return status;
}

// --- A value holding a break ---------------------------------------------------------------

struct BreakCase {
    const char* name;
    QByteArray value;
    QByteArray kept;
    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

class WrittenValue : public testing::TestWithParam<BreakCase> {};

TEST_P(WrittenValue, KeepsWhatComesBeforeItsFirstBreakOrNul)
{
    PreferenceLines lines;
    lines.writeLine(2, GetParam().value);
    EXPECT_EQ(lines.text(), "\r\n1\r\n" + GetParam().kept + "\r\n1\r\n\\sounds\\midi\\\r\n1\r\n");
}

// The Nul case gives its length of 3, because a QByteArray made from the bare literal would end at
// the zero byte and never hold the "b".
INSTANTIATE_TEST_SUITE_P(
    PreferenceLines, WrittenValue,
    testing::Values(BreakCase{"TrailingLf", "https://www.site.example/snd/\n", "https://www.site.example/snd/"},
                    BreakCase{"Lf", "a\nb", "a"}, BreakCase{"Cr", "a\rb", "a"}, BreakCase{"CrLf", "a\r\nb\r\nc", "a"},
                    BreakCase{"Nul", QByteArray("a\0b", 3), "a"}, BreakCase{"LeadingBreak", "\nlost", ""},
                    BreakCase{"NoBreak", "plain", "plain"}),
    [](const testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// --- A start folder whose name is not UTF-8 ------------------------------------------------

TEST(StartFolder, ANameThatIsNotUtf8StillHoldsThePreferenceFile)
{
    TempFolder folder;
    // A lone E9 byte is not valid UTF-8, so the name has to stay raw bytes the whole way. The
    // POSIX calls take it as it is, where a trip through QString would change it.
    ASSERT_EQ(::mkdir("caf\xE9", 0700), 0);
    ASSERT_EQ(::chdir("caf\xE9"), 0);
    const QByteArray start = tunewick::captureStartFolder();
    EXPECT_EQ(start, folder.path() + "/caf\xE9");
    const QByteArray path = tunewick::preferenceFilePath(start);
    // Asked before and after the save with the same path, so the answer turning true shows that
    // save and the existence check mean the same file.
    EXPECT_FALSE(tunewick::preferenceFileExists(path));
    EXPECT_EQ(errorOf([&] { PreferenceLines().save(path); }), "");
    EXPECT_TRUE(tunewick::preferenceFileExists(path));
    EXPECT_EQ(readBytes(path), PreferenceLines::builtInText());
    // The first save only had to create the file; this one reads it back and writes over it, so
    // load has to cope with the raw name as well.
    EXPECT_EQ(saveChanged(path), "");
    EXPECT_EQ(readBytes(path), "\r\n1\r\nnew\r\n1\r\n\\sounds\\midi\\\r\n1\r\n");
    // Qt's own clean-up cannot name it.
    fs::current_path(folder.path().toStdString());
    // The line above has moved back to the outer folder, so the process is no longer standing in
    // the folder being removed.
    fs::remove_all(start.toStdString());
}

// --- Where the file can be written, and who keeps it ----------------------------------------

TEST(PreferenceErrors, AMissingFolderCannotTakeTheFile)
{
    TempFolder folder;
    const QByteArray path = folder.file("missing/twpref.dat");
    // Save does not make the folders leading to the file; a missing one is reported with the full
    // path.
    EXPECT_EQ(errorOf([&] { PreferenceLines().save(path); }), cannotCreate(path));
}

TEST(InPlaceSave, AWritableFileInAFolderWeCannotWriteIsRewritten)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    // The file is written first, while the folder still takes new entries. Without write
    // permission on the folder nothing can be created in it or renamed over the file, so the save
    // can only succeed by writing into the existing file.
    fs::permissions(folder.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes permission checks, so the folder's mode would mean nothing if the save ran as
    // root.
    EXPECT_EQ(asOrdinaryUser(folder, [&] { return saveChanged(folder.file("twpref.dat")); }), "");
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kSaved);
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

TEST(InPlaceSave, AReadOnlyFileInAFolderWeCannotWriteIsNotReplaced)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    // The file stays readable, so load succeeds and the expected error is save's. With the file
    // closed to writing and the folder closed to new entries, neither way of saving is left.
    fs::permissions("twpref.dat", fs::perms::owner_read);
    fs::permissions(folder.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(asOrdinaryUser(folder, [&] { return saveChanged(folder.file("twpref.dat")); }),
              cannotCreate(folder.file("twpref.dat")));
    // Read back in full, because a save that emptied the file before finding out it could not
    // write would also report an error.
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kStored);
}

// Written in place, a short write leaves the file as far as it was written, and says so.
TEST(InPlaceSave, AShortWriteIsReported)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    fs::permissions(folder.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
    PreferenceLines lines;
    lines.writeLine(2, QByteArray(4000, 'n'));
    const std::string message = asOrdinaryUser(folder, [&] {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, which is what save has to notice.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the
        // soft one again afterwards.
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error = errorOf([&] { lines.save(folder.file("twpref.dat")); });
        // The limit is put back before the signal handler, so no write can meet the small limit
        // with the default action in force.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        return error;
    });
    EXPECT_EQ(message, "Stream write error");
    const QByteArray now = readBytes(folder.file("twpref.dat"));
    EXPECT_EQ(now.size(), 1024);
    EXPECT_EQ(now, lines.text().left(1024));
}

TEST(SavedOwner, RootKeepsTheOwnerGroupAndModeOfAnotherUsersFile)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make a file of another user";
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    ASSERT_EQ(::chown("twpref.dat", kOtherUid, kOtherGid), 0);
    ASSERT_EQ(::chmod("twpref.dat", 0640), 0);
    EXPECT_EQ(saveChanged(folder.file("twpref.dat")), "");
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kSaved);
    // Looked up after the save, so a new file put in place of the old one would show here with
    // root's ids unless they had been carried over.
    const struct stat status = statusOf(folder.file("twpref.dat"));
    EXPECT_EQ(status.st_uid, kOtherUid);
    EXPECT_EQ(status.st_gid, kOtherGid);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
    // becomes 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

// A group-writable file shared by a group, saved by a member who is not its owner.
struct SharedCase {
    const char* name;
    gid_t folderGroup;
    mode_t folderMode;
    friend void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }
};

class SharedFile : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedFile, SavedByAGroupMemberKeepsItsOwnerGroupAndMode)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make users and groups of its own";
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    ASSERT_EQ(::chown("twpref.dat", kOtherUid, kOtherGid), 0);
    ASSERT_EQ(::chmod("twpref.dat", 0664), 0);
    // The folder belongs to root, so the member's rights there depend on its group alone: with
    // kOtherGid and 0775 it may add entries, with group 0 and 0755 it may only list and enter.
    ASSERT_EQ(::chown(folder.path().constData(), 0, GetParam().folderGroup), 0);
    ASSERT_EQ(::chmod(folder.path().constData(), GetParam().folderMode), 0);

    // The member reaches the file through kOtherGid, to which 0664 gives write access. An ordinary
    // user cannot give a file to someone else, so replacing the file would lose its owner even
    // where the folder allows it.
    EXPECT_EQ(
        asUser(kGroupMemberUid, kGroupMemberUid, {kOtherGid}, [&] { return saveChanged(folder.file("twpref.dat")); }),
        "");
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), kSaved);
    const struct stat status = statusOf(folder.file("twpref.dat"));
    EXPECT_EQ(status.st_uid, kOtherUid);
    EXPECT_EQ(status.st_gid, kOtherGid);
    EXPECT_EQ(status.st_mode & 07777, 0664U);
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

INSTANTIATE_TEST_SUITE_P(SavedOwner, SharedFile,
                         testing::Values(SharedCase{"FolderWritableByTheGroup", kOtherGid, 0775},
                                         SharedCase{"FolderNotWritableByTheMember", 0, 0755}),
                         [](const testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

// --- Links ---------------------------------------------------------------------------------

// A link we do not follow: the file it names is neither read nor written, nor created.
struct LinkCase {
    const char* name;
    bool needsRoot;              // to make entries of another user
    std::function<void()> plant; // in the current folder; may leave a file "victim"
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedLink : public testing::TestWithParam<LinkCase> {};

TEST_P(RefusedLink, CountsAsMissingAndCannotBeOpenedOrCreated)
{
    if (GetParam().needsRoot && !runningAsRoot())
        GTEST_SKIP() << "only root can make entries of another user";
    TempFolder folder;
    GetParam().plant();
    const QByteArray path = folder.file("twpref.dat");
    // exists follows links and is also true for a folder, so both answers are needed: only a
    // regular victim has bytes to compare, and in the dangling case there is none at all.
    const bool hadVictim = fs::exists(folder.file("victim").toStdString());
    const bool victimIsFile = fs::is_regular_file(folder.file("victim").toStdString());
    const QByteArray victim = victimIsFile ? readBytes(folder.file("victim")) : QByteArray();

    EXPECT_FALSE(tunewick::preferenceFileExists(path));
    PreferenceLines lines;
    EXPECT_EQ(errorOf([&] { lines.load(path); }), cannotOpen(path));
    // The failed load leaves the lines as they were constructed, so no part of the victim has got
    // into them.
    EXPECT_EQ(lines.text(), PreferenceLines::builtInText());
    EXPECT_EQ(errorOf([&] { lines.save(path); }), cannotCreate(path));

    // A save that renamed a new file over the path would leave a plain file here instead of the
    // link.
    EXPECT_TRUE(fs::is_symlink(path.toStdString()));
    // For the dangling link hadVictim is false, so a save that created the file through the link
    // is caught here.
    EXPECT_EQ(fs::exists(folder.file("victim").toStdString()), hadVictim);
    if (victimIsFile) {
        EXPECT_EQ(readBytes(folder.file("victim")), victim);
    }
}

void link(const char* target, const char* name, uid_t owner = ::geteuid())
{
    fs::create_symlink(target, name);
    // lchown changes the link itself, where chown would follow it and change the owner of the
    // target.
    ASSERT_EQ(::lchown(name, owner, owner), 0);
}

void victim(uid_t owner = ::geteuid())
{
    writeBytes("victim", "root:x:0:0:root:/root:/bin/bash\n");
    ASSERT_EQ(::chown("victim", owner, owner), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, RefusedLink,
                         testing::Values(LinkCase{"Dangling", false, [] { link("victim", "twpref.dat"); }},
                                         LinkCase{"ToAFolder", false,
                                                  [] {
                                                      fs::create_directory("victim");
                                                      link("victim", "twpref.dat");
                                                  }},
                                         LinkCase{"PlantedByAnotherUser", true,
                                                  [] {
                                                      // The file is our own and only the link is foreign,
                                                      // so the owner of the link has to be enough for the
                                                      // refusal.
                                                      victim();
                                                      link("victim", "twpref.dat", kOtherUid);
                                                  }},
                                         LinkCase{"ToAnotherUsersFile", true,
                                                  [] {
                                                      // The reverse case: the link is our own, and only
                                                      // the file it leads to belongs to another user.
                                                      victim(kOtherUid);
                                                      link("victim", "twpref.dat");
                                                  }},
                                         LinkCase{"ThroughAnotherUsersLink", true,
                                                  [] {
                                                      victim();
                                                      // The first link and the final file are our own and
                                                      // only this one is not, so a check of the two ends
                                                      // of the chain would miss it.
                                                      link("victim", "middle", kOtherUid);
                                                      link("middle", "twpref.dat");
                                                  }},
                                         LinkCase{"InALoop", false,
                                                  [] {
                                                      // A link may be made before its target exists, which
                                                      // lets the two name each other: twpref.dat leads to
                                                      // middle and middle back to twpref.dat.
                                                      link("twpref.dat", "middle");
                                                      link("middle", "twpref.dat");
                                                  }}),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(Links, OwnLinksToAnOwnFileAreFollowedAndStayLinks)
{
    TempFolder folder;
    fs::create_directory("store");
    writeBytes(folder.file("store/real.dat"), kStored);
    // One link is relative, resolved from the folder it lies in, and the other absolute, so
    // following the chain has to handle both forms.
    fs::create_symlink("store/real.dat", "middle");
    fs::create_symlink(folder.file("middle").toStdString(), "twpref.dat");
    EXPECT_TRUE(tunewick::preferenceFileExists(folder.file("twpref.dat")));
    EXPECT_EQ(saveChanged(folder.file("twpref.dat")), "");
    EXPECT_EQ(readBytes(folder.file("store/real.dat")), kSaved);
    // The new text had to go to store/real.dat at the end of the chain; replacing twpref.dat
    // itself would have turned the link into a file and left the real one with its old lines.
    EXPECT_TRUE(fs::is_symlink("twpref.dat"));
    EXPECT_TRUE(fs::is_symlink("middle"));
}

} // namespace
