// Which soundfonts are offered, in what order, which one is in use, and what is refused.
#include "sound/SoundFonts.h"

#include "core/Error.h"
#include "sound/FluidSynth.h"
#include "sound/MidiSynth.h"
#include "sound/SampleSource.h"
#include "system/TextEncoding.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tunewick {

namespace {

// Keeps the order and any duplicates, so one list comparison checks which banks are found, their
// order and that none comes twice.
QStringList namesOf(const std::vector<SoundFontFile>& files)
{
    QStringList names;
    for (const SoundFontFile& file : files)
        names << file.name;
    return names;
}

// The path with its links resolved, for comparing with what the search returns. It is empty for a
// file that does not exist, so the file has to be written first.
QByteArray real(const QByteArray& path)
{
    return QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
}

// A user's and a system's data folder, with soundfonts below them as Debian and users put them.
class InstalledSoundFonts : public testing::Test {
protected:
    InstalledSoundFonts()
    {
        // user/sounds is deliberately absent here, though its two subfolders are still among the
        // folders to search.
        for (const char* sub : {"user/soundfonts", "system/sounds/sf2", "system/sounds/sf3", "system/soundfonts"})
            QDir().mkpath(QString::fromLocal8Bit(folder.file(sub)));
        folders = soundFontFolders(
            {QString::fromLocal8Bit(folder.file("user")), QString::fromLocal8Bit(folder.file("system"))});
    }
    // Returns the path as it was put together, with links unresolved; wrap it in real() before
    // comparing it with a found bank.
    QByteArray put(const char* where, const QByteArray& bytes)
    {
        writeBytes(folder.file(where), bytes);
        return folder.file(where);
    }

    TempFolder folder;
    QStringList folders;
};

// Two data folders with three subfolders each give six entries. Those below user/sounds were not
// created, so the list does not depend on what exists.
TEST_F(InstalledSoundFonts, FoldersAreTheUsersFirstThenTheSystems)
{
    EXPECT_EQ(folders,
              (QStringList{
                  QString::fromLocal8Bit(folder.file("user/soundfonts")),
                  QString::fromLocal8Bit(folder.file("user/sounds/sf2")),
                  QString::fromLocal8Bit(folder.file("user/sounds/sf3")),
                  QString::fromLocal8Bit(folder.file("system/soundfonts")),
                  QString::fromLocal8Bit(folder.file("system/sounds/sf2")),
                  QString::fromLocal8Bit(folder.file("system/sounds/sf3")),
              }));
}

// Twelve entries are put down and five come back. The three well-known banks lead although they
// lie in the system's folders, which are searched last; the remaining two follow by name.
TEST_F(InstalledSoundFonts, GeneralMidiBanksComeBestFirstEachOnce)
{
    const QByteArray gm = soundfiles::soundFontOutline(128);
    put("system/sounds/sf2/TimGM6mb.sf2", gm);
    put("system/sounds/sf2/FluidR3_GM.sf2", gm);
    put("system/sounds/sf3/MuseScore_General_Lite.sf3", soundfiles::soundFontOutline(128, /*oddSamples=*/true));
    // 126 programs instead of 128 and an ending in capitals: it still has to be listed.
    put("user/soundfonts/Zither Dreams.SF2", soundfiles::soundFontOutline(126));
    put("user/soundfonts/Arachno.sf2", gm);
    // Not General MIDI, not a soundfont, or not named as one.
    put("user/soundfonts/Piano.sf2", soundfiles::soundFontOutline(1));
    put("system/soundfonts/notes.sf2", "just some notes");
    put("system/soundfonts/tune.sf3", soundfiles::midi(1));
    put("system/soundfonts/Bank.dat", gm);
    QDir().mkpath(QString::fromLocal8Bit(folder.file("system/soundfonts/Folder.sf2")));
    // Debian's alternatives: links to a bank listed anyway.
    ASSERT_EQ(::symlink(folder.file("system/sounds/sf2/FluidR3_GM.sf2").constData(),
                        folder.file("system/sounds/sf2/default-GM.sf2").constData()),
              0);
    ASSERT_EQ(::symlink(folder.file("system/sounds/sf3/MuseScore_General_Lite.sf3").constData(),
                        folder.file("system/sounds/sf3/MuseScore_General.sf3").constData()),
              0);

    const std::vector<SoundFontFile> found = installedSoundFonts(folders);
    EXPECT_EQ(namesOf(found),
              (QStringList{"MuseScore_General_Lite.sf3", "FluidR3_GM.sf2", "TimGM6mb.sf2", "Arachno.sf2",
                           "Zither Dreams.SF2"}));
    ASSERT_FALSE(found.empty());
    // The path is that of the file itself and not of the link beside it; resolving both to one
    // path is what lets a bank be listed once.
    EXPECT_EQ(found.front().path.bytes(), real(folder.file("system/sounds/sf3/MuseScore_General_Lite.sf3")));
}

TEST_F(InstalledSoundFonts, NoneInstalledIsAnEmptyList)
{
    // Some of these folders exist and are empty, others are missing; neither is an error.
    EXPECT_TRUE(installedSoundFonts(folders).empty());
    EXPECT_TRUE(installedSoundFonts({QString::fromLocal8Bit(folder.file("missing"))}).empty());
}

// What a soundfont is, by its own header.
struct Candidate {
    const char* name;
    QByteArray bytes;
    bool isSoundFont;
    // Looked at only when isSoundFont is true, so the refused candidates leave it out.
    bool isGeneralMidi = false;
};

class SoundFontCheck : public testing::TestWithParam<Candidate> {};

// Runs the header reader and the check on the same bytes and expects them to agree: a header means
// no exception, no header means an Error naming the file. The file is called candidate.sf2 every
// time, so only its content can make the difference.
TEST_P(SoundFontCheck, RefusesAnythingButAnSf2OrSf3FileNamingIt)
{
    const TempFolder folder;
    const QByteArray path = folder.file("candidate.sf2");
    writeBytes(path, GetParam().bytes);
    const std::optional<SoundFontHeader> header = readSoundFontHeader(path);
    EXPECT_EQ(header.has_value(), GetParam().isSoundFont);
    if (header) {
        // Being General MIDI is a separate question: a bank of 3 programs is not, yet the check
        // below still accepts it.
        EXPECT_EQ(header->isGeneralMidi(), GetParam().isGeneralMidi);
        EXPECT_NO_THROW(checkSoundFont(FilePath(path)));
        return;
    }
    try {
        checkSoundFont(FilePath(path));
        // Reached only if nothing was thrown; without it a check that accepts everything would
        // pass.
        ADD_FAILURE() << "taken";
    } catch (const Error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QString::fromLocal8Bit(path) + QStringLiteral(" is not a soundfont (an SF2 or SF3 file)"));
    }
}

// 121 programs still count as General MIDI and 3 do not, so the limit lies somewhere between. The
// name of each candidate becomes part of its test's name, so it must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundFontCheck,
    testing::Values(Candidate{"Sf2", soundfiles::soundFontOutline(128), true, true},
                    Candidate{"Sf3WithAnUnpaddedChunk", soundfiles::soundFontOutline(128, true), true, true},
                    Candidate{"AFewProgramsMissing", soundfiles::soundFontOutline(121), true, true},
                    Candidate{"NotGeneralMidi", soundfiles::soundFontOutline(3), true},
                    Candidate{"Midi", soundfiles::midi(1), false}, Candidate{"Wave", soundfiles::wave(0.1), false},
                    Candidate{"RiffOnly", "RIFF", false}, Candidate{"Empty", "", false},
                    Candidate{"Text", "not a soundfont at all", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares its suite name with the fixture above without clashing: gtest registers the parameterized
// tests as Files/SoundFontCheck.
TEST(SoundFontCheck, AMissingFileOrAFolderIsRefused)
{
    const TempFolder folder;
    EXPECT_THROW(checkSoundFont(FilePath(folder.file("missing.sf2"))), Error);
    // The folder does exist, so a test for existence alone would let it through.
    EXPECT_THROW(checkSoundFont(FilePath(folder.path())), Error);
}

// The synthesizer checks what it is given, and what FluidSynth made of it.
TEST(SoundFontCheck, TheSynthesizerRefusesAFileThatIsNoSoundfontByName)
{
    // Without a usable FluidSynth the constructor could fail for a reason that has nothing to do
    // with the file.
    if (!fluidSynth().error.isEmpty())
        GTEST_SKIP() << fluidSynth().error.toStdString();
    const TempFolder folder;
    writeBytes(folder.file("tune.sf2"), soundfiles::midi(1));
    try {
        const MidiSynth synth(folder.file("tune.sf2"));
        ADD_FAILURE() << "loaded";
    } catch (const Error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), notASoundFontText(FilePath(folder.file("tune.sf2"))));
    }
    // Its header is a soundfont's, but FluidSynth finds no instrument in it.
    writeBytes(folder.file("outline.sf2"), soundfiles::soundFontOutline(128));
    try {
        const MidiSynth synth(folder.file("outline.sf2"));
        ADD_FAILURE() << "loaded";
    } catch (const Error& error) {
        // Only the path is looked for, because this refusal comes at a later stage than the header
        // check and need not share its text.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromLocal8Bit(folder.file("outline.sf2"))))
            << error.what();
    }
}

// A MIDI file opened while its soundfont still loads: silence until the synthesizer is in,
// then the music from its start; a load that failed is the pull's error.
TEST(PendingSynth, AMidiFileWaitsSilentlyForItsSynthesizer)
{
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    const TempFolder folder;
    writeBytes(folder.file("tune.mid"), soundfiles::midi(1));
    std::promise<std::shared_ptr<const MidiSynth>> loaded;
    // The source is opened on a future that has no value yet, so the test decides when the load
    // ends.
    const std::unique_ptr<SampleSource> source = openSampleSource(folder.file("tune.mid"), loaded.get_future().share());
    // Filled beforehand, so that finding it empty afterwards proves that pull() cleared it.
    std::vector<float> samples(8, 1.0F);
    // True with no samples means "nothing yet"; false would say that the tune is over and end it
    // before it began.
    EXPECT_TRUE(source->pull(samples));
    EXPECT_TRUE(samples.empty()) << "nothing before the synthesizer";
    EXPECT_TRUE(source->rewind()) << "not begun is at the start";
    loaded.set_value(std::make_shared<const MidiSynth>());
    bool heard = false;
    // Music may begin quietly, so up to 100 blocks are tried. heard is tested before pull(), so no
    // block is pulled once a sample above 0.01 was found.
    for (int block = 0; block < 100 && !heard && source->pull(samples); ++block)
        heard = std::any_of(samples.begin(), samples.end(), [](float sample) { return std::fabs(sample) > 0.01F; });
    EXPECT_TRUE(heard);
}

// The future fails before any synthesizer exists, so this needs no installed soundfont and is
// never skipped.
TEST(PendingSynth, AFailedLoadIsThePullsError)
{
    const TempFolder folder;
    writeBytes(folder.file("tune.mid"), soundfiles::midi(1));
    std::promise<std::shared_ptr<const MidiSynth>> loaded;
    const std::unique_ptr<SampleSource> source = openSampleSource(folder.file("tune.mid"), loaded.get_future().share());
    // A shared future rethrows what was stored in its promise; pull() has to let that Error out
    // with its text unchanged.
    loaded.set_exception(std::make_exception_ptr(Error("The soundfont bank.sf2 could not be loaded")));
    std::vector<float> samples;
    try {
        source->pull(samples);
        ADD_FAILURE() << "pulled";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The soundfont bank.sf2 could not be loaded");
    }
}

TEST(InstalledBanks, TheDefaultIsTheBestGeneralMidiBankOfThisSystem)
{
    // Uses the real folders of the machine, unlike the fixtures here, so what it finds depends on
    // the installation.
    const std::vector<SoundFontFile> installed = installedSoundFonts(soundFontFolders());
    if (installed.empty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    // The player's default and the head of the offered list come from two functions, which must
    // agree on the same file.
    EXPECT_EQ(findSoundFont(), installed.front().path.bytes());
    // The set-up installs MuseScore General, the best of the Debian banks.
    if (QFileInfo::exists(QStringLiteral("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"))) {
        EXPECT_EQ(installed.front().name, QStringLiteral("MuseScore_General_Lite.sf3"));
    }
}

// The choice, remembered in a settings file of the user's configuration.
class SoundFontChoosing : public InstalledSoundFonts {
protected:
    // The base fixture has already made the folders. Two banks go where the search looks; the
    // third lies outside those folders and has only 40 programs, so it can come into use only by
    // being chosen.
    SoundFontChoosing()
    {
        best = real(put("system/sounds/sf2/FluidR3_GM.sf2", soundfiles::soundFontOutline(128)));
        small = real(put("system/sounds/sf2/TimGM6mb.sf2", soundfiles::soundFontOutline(128)));
        own = real(put("elsewhere.sf2", soundfiles::soundFontOutline(40)));
    }
    // A new object at each call, with nothing but the settings file to connect it to the one
    // before. Calling it again therefore stands for the next run of the program; keep the object
    // to test what lasts only within a run.
    SoundFontChoice choice() const { return SoundFontChoice(settings, folders); }

    // Initialized after the base class, whose folder it uses. The fixture does not write this
    // file, so its existence shows that a choice was saved.
    QString settings = QString::fromLocal8Bit(folder.file("config/tunewick/tunewick.conf"));
    QByteArray best;
    QByteArray small;
    QByteArray own;
};

TEST_F(SoundFontChoosing, UntilChosenTheBestInstalledIsUsedAndNothingIsWritten)
{
    EXPECT_EQ(choice().current().bytes(), best);
    EXPECT_EQ(namesOf(choice().offered()), (QStringList{"FluidR3_GM.sf2", "TimGM6mb.sf2"}));
    // Asking for the current bank and the offered ones must not save the default as if the user
    // had chosen it.
    EXPECT_FALSE(QFileInfo::exists(settings));
}

TEST_F(SoundFontChoosing, AChoiceIsRememberedForTheNextRun)
{
    choice().choose(FilePath(small));
    EXPECT_EQ(choice().current().bytes(), small);
    choice().choose(FilePath(own));
    const SoundFontChoice nextRun = choice();
    EXPECT_EQ(nextRun.current().bytes(), own);
    // Offered beside the installed ones, so the menu can show it in use.
    EXPECT_EQ(namesOf(nextRun.offered()), (QStringList{"FluidR3_GM.sf2", "TimGM6mb.sf2", "elsewhere.sf2"}));
    // Its own file in the configuration: nothing goes near the preference file.
    EXPECT_TRUE(QFileInfo::exists(settings));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("twpref.dat")));
}

TEST_F(SoundFontChoosing, AFileThatIsNotASoundfontIsRefusedAndTheChoiceStays)
{
    // Deliberately not the best bank: if the refusal cleared the choice, current() would fall back
    // to FluidR3_GM.sf2 and the checks below would notice.
    choice().choose(FilePath(small));
    const QByteArray text = put("notes.sf2", "some notes");
    SoundFontChoice chooser = choice();
    try {
        chooser.choose(FilePath(text));
        ADD_FAILURE() << "taken";
    } catch (const Error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), notASoundFontText(FilePath(text)));
    }
    // First the object that refused, then a fresh one that reads the settings: neither may have
    // changed.
    EXPECT_EQ(chooser.current().bytes(), small);
    EXPECT_EQ(choice().current().bytes(), small);
}

TEST_F(SoundFontChoosing, AChosenBankThatIsGoneGivesWayToTheBestUntilItIsBack)
{
    choice().choose(FilePath(own));
    const QByteArray bytes = readBytes(own);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(own)));
    // Falls back without erasing the remembered path, which is why the bank is in use again once
    // its file has returned.
    EXPECT_EQ(choice().current().bytes(), best);
    writeBytes(own, bytes);
    EXPECT_EQ(choice().current().bytes(), own);
}

TEST_F(SoundFontChoosing, OneForThisRunIsUsedButNotRemembered)
{
    choice().choose(FilePath(small));
    // Kept in a variable, because the bank for this run lives in this object only; the fresh
    // choice() below still sees the small one.
    SoundFontChoice run = choice();
    run.useForThisRun(FilePath(own));
    EXPECT_EQ(run.current().bytes(), own);
    EXPECT_EQ(choice().current().bytes(), small);
    EXPECT_THROW(run.useForThisRun(FilePath(folder.file("missing.sf2"))), Error);
    // Chosen in the menu, it is the user's choice again.
    run.choose(FilePath(best));
    // The choice has to end the bank set for this run, or the object would go on answering with
    // elsewhere.sf2.
    EXPECT_EQ(run.current().bytes(), best);
    EXPECT_EQ(choice().current().bytes(), best);
}

// A bank whose name is not UTF-8 is read, used and remembered by its bytes, and shown as every
// such name is.
TEST_F(SoundFontChoosing, ABankWhoseNameIsNotUtf8IsTakenByItsBytes)
{
    // E9 followed by a dot is not valid UTF-8. The dot also ends the escape, which would otherwise
    // take in further hex digits.
    put("caf\xE9.sf2", soundfiles::soundFontOutline(40));
    // Joined from bytes and not passed whole through real(), whose way through QString could lose
    // the odd byte.
    const FilePath odd(real(folder.path()) + "/caf\xE9.sf2");
    EXPECT_NO_THROW(checkSoundFont(odd));
    SoundFontChoice run = choice();
    run.useForThisRun(odd);
    EXPECT_EQ(run.current(), odd);
    choice().choose(odd);
    EXPECT_EQ(choice().current(), odd);
    // Last because it lies outside the searched folders and so follows the installed banks; the
    // byte E9 is shown as the letter it is in Latin-1.
    EXPECT_EQ(namesOf(choice().offered()).constLast(), QStringLiteral("caf\u00E9.sf2"));
    // Remembered as text where the name is text: the settings stay as they were written before.
    choice().choose(FilePath(own));
    // Reads the file directly, past SoundFontChoice, to pin the stored form: the plain path under
    // the key soundfont.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("soundfont")).toString(),
              QString::fromUtf8(own));
    const FilePath notes(put("caf\xE9 notes.sf2", "some notes"));
    EXPECT_EQ(notASoundFontText(notes), toUi(notes) + QStringLiteral(" is not a soundfont (an SF2 or SF3 file)"));
    EXPECT_TRUE(notASoundFontText(notes).contains(QStringLiteral("caf\u00E9 notes.sf2")));
}

TEST(SoundFontSettings, AreInTheXdgConfigFolder)
{
    const TempFolder folder;
    // A null array stands for "was not set", so that the variable is removed again afterwards
    // instead of being left empty.
    const QByteArray before = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? qgetenv("XDG_CONFIG_HOME") : QByteArray();
    qputenv("XDG_CONFIG_HOME", folder.path());
    // Asked for while the variable points to the test's folder, then kept, so the environment is
    // restored before anything is checked.
    const QString file = SoundFontChoice::userSettingsFile();
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
    EXPECT_EQ(file, QString::fromLocal8Bit(folder.file("tunewick/tunewick.conf")));
}

} // namespace

} // namespace tunewick
