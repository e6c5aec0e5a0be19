/*
 * Exercises the script written next to an exported audio file, using real files in a temporary
 * folder. Each test plans an export, hands the plan to the writer, then checks the bytes,
 * permissions and folder contents on disk, or the error thrown.
 */
#include "core/WebAudioPage.h"
#include "core/Snippet.h"
#include "tests/support/TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace tunewick;

TEST(WebAudioScriptFile, IsWrittenBesideTheExportedFileForEveryoneToRead)
{
    // Must outlive the file calls: the relative "tune.mid" below lands in this folder, as the
    // final listing shows.
    const TempFolder folder;
    writeBytes("tune.mid", "MThd");
    writeWebAudioScript(planWebAudioExport(FilePath("tune.mid"), FilePath(folder.file("my tune.mp3")), std::nullopt));
    EXPECT_EQ(readBytes(folder.file("my tune.mp3.js")), webAudioScript("my tune.mp3"));
    struct stat status {};
    ASSERT_EQ(::stat(folder.file("my tune.mp3.js").constData(), &status), 0);
    // The mask drops the file type bits, leaving read and write for the owner and read for others.
    EXPECT_EQ(status.st_mode & 0777, 0644U);
    // Written again, it is replaced whole and nothing else stays behind.
    writeBytes(folder.file("my tune.mp3.js"), "old");
    writeWebAudioScript(planWebAudioExport(FilePath("tune.mid"), FilePath(folder.file("my tune.mp3")), std::nullopt));
    EXPECT_EQ(readBytes(folder.file("my tune.mp3.js")), webAudioScript("my tune.mp3"));
    // Hidden files are listed too, so a leftover dot-file would fail the comparison.
    EXPECT_EQ(QDir(QString::fromUtf8(folder.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("my tune.mp3.js"), QStringLiteral("tune.mid")}));
}

TEST(WebAudioScriptFile, AFolderThatIsGoneIsNamed)
{
    const TempFolder folder;
    writeBytes("tune.mid", "MThd");
    try {
        writeWebAudioScript(planWebAudioExport(FilePath("tune.mid"), FilePath("gone/tune.mp3"), std::nullopt));
        // Without this, a call that throws nothing would pass.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Cannot write gone/tune.mp3.js: the folder gone does not exist");
    }
}

TEST(WebAudioScriptFile, NeverReplacesTheSoundFile)
{
    const TempFolder folder;
    // The input bears the very name the script would get: tune.mp3 plus .js.
    writeBytes("tune.mp3.js", "MThd");
    EXPECT_THROW(writeWebAudioScript(planWebAudioExport(FilePath("tune.mp3.js"), FilePath("tune.mp3"), std::nullopt)),
                 Error);
    EXPECT_EQ(readBytes("tune.mp3.js"), "MThd");
}

} // namespace
