// The one way every file the program writes replaces the old one: the situations it meets, and
// what each kind of file's rules make of them.
#include "core/FileReplacement.h"

#include "tests/support/ErrorText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

// What the folder holds afterwards: "out" and, where one is set up, the link's "target".
struct Outcome {
    // Empty when the replacement went through.
    std::string error;
    std::string out; // its bytes, "" when there is none
    bool outIsLink = false;
    std::string target;    // the link target's bytes, "" when there is none
    mode_t outMode = 0644; // of the file read through "out"
};

// One row of the table: setUp fills the folder, then "new" is written to "out" under one of the
// two sets of rules, and the outcome for that set is compared.
struct Situation {
    const char* name;
    std::function<void()> setUp;
    // Root passes over permission bits, so a row that counts on being refused by them cannot hold
    // for it.
    bool needsOrdinaryUser;
    Outcome exported;
    Outcome preference;
    // GoogleTest finds this by argument lookup and prints the row's name in failures instead of
    // its raw bytes.
    friend void PrintTo(const Situation& s, std::ostream* os) { *os << s.name; }
};

std::string bytesOf(const char* path)
{
    // The check follows links, so a link gives its target's bytes, while a folder or a missing
    // file gives "".
    return fs::is_regular_file(path) ? readBytes(path).toStdString() : std::string();
}

void writeFile(const char* path, mode_t mode)
{
    writeBytes(path, "old");
    // chmod is not filtered by the umask, so modes such as 07755 arrive exactly. A failing
    // assertion here leaves just this helper, not the test that called it.
    ASSERT_EQ(::chmod(path, mode), 0);
}

class ReplacementRulesTable : public testing::TestWithParam<std::tuple<Situation, bool>> {};

TEST_P(ReplacementRulesTable, GiveEachKindOfFileItsOutcome)
{
    const Situation& situation = std::get<0>(GetParam());
    const bool exported = std::get<1>(GetParam());
    if (situation.needsOrdinaryUser && runningAsRoot())
        GTEST_SKIP() << "root writes anywhere; the unprivileged run covers this";
    TempFolder folder;
    // With the umask fixed, the mode expected of a new file does not depend on the user running
    // the tests. The old mask is put back right after the replacement, before anything is
    // compared.
    const mode_t mask = ::umask(022);
    situation.setUp();
    const std::string error
        = errorOf([&] { replaceFile(FilePath("out"), "new", exported ? kExportReplacement : kPreferenceReplacement); });
    ::umask(mask);
    const Outcome& expected = exported ? situation.exported : situation.preference;
    EXPECT_EQ(error, expected.error);
    EXPECT_EQ(bytesOf("out"), expected.out);
    EXPECT_EQ(fs::is_symlink("out"), expected.outIsLink);
    EXPECT_EQ(bytesOf("target"), expected.target);
    struct stat status {};
    // stat follows links, so for the preference file kept as a link this is the mode of "target",
    // and for the export it is that of the new file in the link's place.
    if (!expected.out.empty() && ::stat("out", &status) == 0) {
        // The mask drops the file type but keeps the set-id and sticky bits, so a file set up as
        // 07755 must really come out as 0755.
        EXPECT_EQ(status.st_mode & 07777, expected.outMode) << std::oct << status.st_mode;
    }
    // Nothing but what the situation made, whatever the outcome.
    for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
        EXPECT_TRUE(entry.path().filename() == "out" || entry.path().filename() == "target"
                    || entry.path().filename() == "locked")
            << entry.path().filename();
    // One row takes the write permission off the folder, and an ordinary user cannot delete files
    // from such a folder. It is given back before the folder goes out of scope.
    fs::permissions(folder.path().toStdString(), fs::perms::owner_all, fs::perm_options::add);
}

const auto nothing = [] {};

Outcome written(std::string out, mode_t mode = 0644)
{
    return {"", std::move(out), false, "", mode};
}

// What "out" still holds after the refusal: "old" where a file was there, "" where none was or a
// folder stands in its place.
Outcome refused(std::string error, std::string out = "", mode_t mode = 0644)
{
    return {std::move(error), std::move(out), false, "", mode};
}

// Combine runs each of the seven situations twice, with true for the export's rules and false for
// the preference file's.
INSTANTIATE_TEST_SUITE_P(
    FileReplacement, ReplacementRulesTable,
    testing::Combine(
        testing::Values(Situation{"ANewFile", nothing, false, written("new"), written("new")},
                        Situation{"AFileKeepsItsMode", [] { writeFile("out", 0640); }, false, written("new", 0640),
                                  written("new", 0640)},
                        Situation{"NoSetIdOrStickyBit", [] { writeFile("out", 07755); }, false, written("new", 0755),
                                  written("new", 0755)},
                        Situation{"AReadOnlyFile", [] { writeFile("out", 0444); }, false,
                                  refused("Cannot write out: the file is read-only", "old", 0444),
                                  refused("Cannot create file out", "old", 0444)},
                        // The export's link gives way to a new file; the preference file's own link stays.
                        Situation{"ALinkToTheUsersOwnFile",
                                  [] {
                                      // The 0600 tells the two outcomes apart: the export's new
                                      // file has 0644 and takes nothing from the link's target,
                                      // while the preference file saved through the link keeps
                                      // 0600.
                                      writeFile("target", 0600);
                                      fs::create_symlink("target", "out");
                                  },
                                  false, Outcome{"", "new", false, "old", 0644}, Outcome{"", "new", true, "new", 0600}},
                        Situation{"AFolder", [] { fs::create_directory("out"); }, false,
                                  refused("Cannot write out: it is a folder"), refused("Cannot create file out")},
                        // The preference file is then written in place.
                        Situation{
                            "AFolderThatLetsNoneCreateFiles",
                            [] {
                                // The file itself stays writable; only making another one beside
                                // it is forbidden. The export therefore refuses and "old" stays.
                                writeFile("out", 0644);
                                fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
                            },
                            true,
                            refused("Cannot write out: the folder . does not let you create files, which replacing a "
                                    "file safely needs",
                                    "old"),
                            written("new")}),
        testing::Bool()),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must differ, so the kind is
        // added to the row's name, as in "AFolder_Export".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Export" : "_Preference");
    });

} // namespace

} // namespace tunewick
