// Where the General MIDI soundfont is looked for, and what the user reads when there is none.
#include "sound/FluidSynth.h"
#include "sound/SoundPlayer.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

// Two files of four bytes and a folder named like a soundfont: enough for the search, which is
// expected to accept a file without looking at its header.
class SoundFontSearch : public testing::Test {
protected:
    SoundFontSearch()
    {
        writeBytes(folder.file("small.sf2"), "RIFF");
        writeBytes(folder.file("large.sf2"), "RIFF");
        // It exists and has the right ending, so a search that tested only for those would wrongly
        // stop at it.
        QDir(QString::fromLocal8Bit(folder.path())).mkdir(QStringLiteral("folder.sf2"));
    }
    QString file(const char* name) const { return QString::fromLocal8Bit(folder.file(name)); }

    TempFolder folder;
};

TEST_F(SoundFontSearch, TakesTheFirstCandidateThatIsAReadableFile)
{
    // The missing file and the folder are passed over, small.sf2 is taken, and large.sf2 after it
    // no longer matters.
    EXPECT_EQ(findSoundFont({file("missing.sf2"), file("folder.sf2"), file("small.sf2"), file("large.sf2")}),
              folder.file("small.sf2"));
    // With the two swapped the other one wins: the place in the list decides.
    EXPECT_EQ(findSoundFont({file("large.sf2"), file("small.sf2")}), folder.file("large.sf2"));
}

TEST_F(SoundFontSearch, FindsNothingWhenNoCandidateIsAFile)
{
    EXPECT_TRUE(findSoundFont({}).isEmpty());
    EXPECT_TRUE(findSoundFont({file("missing.sf2"), file("folder.sf2")}).isEmpty());
}

TEST(NoSoundFontText, NamesTheDebianPackagesToInstall)
{
    // Only the package names are pinned, so the wording around them can change freely.
    EXPECT_TRUE(noSoundFontText().contains(QStringLiteral("timgm6mb-soundfont")));
    EXPECT_TRUE(noSoundFontText().contains(QStringLiteral("fluid-soundfont-gm")));
}

TEST_F(SoundFontSearch, APlayerWithNoSoundFontRefusesMidiWithThePackageText)
{
    writeBytes(folder.file("tune.mid"), soundfiles::midiTune(1));
    writeBytes(folder.file("tone.wav"), soundfiles::wave(0.5));
    // Neither candidate is a file, so this player has no soundfont even on a machine where one is
    // installed. The same player serves all the opens below, which shows that a refusal does not
    // spoil it for later files.
    const auto player = makeSdlSoundPlayer({file("missing.sf2"), file("folder.sf2")});
    player->prepare();
    EXPECT_FALSE(player->open(FilePath(folder.file("tune.mid"))));
    EXPECT_EQ(player->errorText(), noSoundFontText());
    // Asked again, the same answer rather than a stale synthesizer or a hang.
    EXPECT_FALSE(player->open(FilePath(folder.file("tune.mid"))));
    EXPECT_EQ(player->errorText(), noSoundFontText());
    // Other sounds still play.
    EXPECT_TRUE(player->open(FilePath(folder.file("tone.wav")))) << player->errorText().toStdString();
}

} // namespace

} // namespace tunewick
