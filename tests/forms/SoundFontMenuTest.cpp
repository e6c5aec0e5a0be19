// The Player menu's soundfonts: what it lists, and where a pick goes.
#include "forms/PlayerButtons.h"
#include "sound/SoundFonts.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tunewick {

namespace {

// The window under test, set up with two soundfonts on disk, a player that records what it is
// told, and an exporter that writes no file and only notes the soundfont it was given. A test
// picks an entry in the menu, then compares what reached the player, the exporter and the settings
// file.
class SoundFontMenuWindow : public testing::Test {
public:
    SoundFontMenuWindow()
    {
        // The folder has to be there before put() can create a file in it.
        QDir().mkpath(QString::fromLocal8Bit(w.folder.file("data/sounds/sf2")));
        // Both banks are made by the same call, so only their names tell them apart and a check on
        // the path shows which one was used.
        best = put("data/sounds/sf2/FluidR3_GM.sf2", soundfiles::soundFontOutline(128));
        small = put("data/sounds/sf2/TimGM6mb.sf2", soundfiles::soundFontOutline(128));
        // Built once the banks are on disk, as it looks for them in the sounds folders under this
        // data folder.
        choice = std::make_unique<SoundFontChoice>(settings,
                                                   soundFontFolders({QString::fromLocal8Bit(w.folder.file("data"))}));
        control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
        w.form->setSoundFontChoice(choice.get());
        // The lock and the atomic flag let the export run on another thread than the test. The
        // flag is set last, so whoever sees it true and then takes the lock finds the bytes in
        // place.
        w.form->setWebAudioExporter([this](const WebAudioExport& job, const ExportProgress&) {
            const std::lock_guard lock(mutex);
            exportedWith = job.soundFont().bytes();
            exported = true;
        });
    }
    // Gives back the canonical path, which the tests compare with what the player received. It can
    // only be asked for after the write, because Qt returns an empty canonical path for a file
    // that does not exist.
    QByteArray put(const char* name, const QByteArray& bytes) const
    {
        writeBytes(w.folder.file(name), bytes);
        return QFile::encodeName(QFileInfo(QString::fromLocal8Bit(w.folder.file(name))).canonicalFilePath());
    }
    QMenu* menu() const { return w.form->findChild<QMenu*>(QStringLiteral("soundFontMenu")); }
    // The entries as shown, the checked one marked with "*".
    QStringList entries() const
    {
        QStringList shown;
        for (const QAction* entry : menu()->actions())
            shown << (entry->isSeparator() ? QStringLiteral("-") : entry->text() + (entry->isChecked() ? "*" : ""));
        return shown;
    }
    // Matches the text exactly as set, mnemonic included, so Other is found as "&Other…". It
    // throws when nothing matches, since the callers use the result at once and would dereference
    // a null.
    QAction* entry(const QString& text) const
    {
        for (QAction* action : menu()->actions())
            if (action->text() == text)
                return action;
        throw std::runtime_error("no entry " + text.toStdString());
    }
    // The dialog's answer is laid ready before the click that asks for it.
    void open(const char* name)
    {
        w.dialogs.nextSoundFile = FilePath(w.folder.file(name));
        w.click("openButton");
    }
    // Reads through a second SoundFontChoice on the same settings path, so the answer comes from
    // what was stored and not from what the window's own choice holds in memory.
    QByteArray remembered() const
    {
        return SoundFontChoice(settings, soundFontFolders({QString::fromLocal8Bit(w.folder.file("data"))}))
            .current()
            .bytes();
    }

    // Outlives the window that plays through it.
    std::unique_ptr<RecordingPlayer> recording = std::make_unique<RecordingPlayer>();
    // Declared after recording, since members are initialised in order and this one reads it. The
    // same goes for settings, which needs the folder in w.
    RecordingPlayer* player = recording.get();
    MainWindowDriver w;
    QString settings = QString::fromLocal8Bit(w.folder.file("config/tunewick.conf"));
    QByteArray best;
    QByteArray small;
    std::unique_ptr<SoundFontChoice> choice;
    // Guards exportedWith.
    std::mutex mutex;
    QByteArray exportedWith;
    std::atomic<bool> exported{false};
};

TEST_F(SoundFontMenuWindow, ListsTheBanksWithTheOneInUseCheckedThenOther)
{
    EXPECT_EQ(entries(), (QStringList{"FluidR3_GM.sf2*", "TimGM6mb.sf2", "-", "&Other…"}));
    // A list of exactly one: the set-up hands the player its soundfont once.
    EXPECT_EQ(player->soundFonts, QByteArrayList{best});
    // A bank installed meanwhile is there the next time the menu opens.
    put("data/sounds/sf2/Arachno.sf2", soundfiles::soundFontOutline(128));
    // Emitting the signal by hand stands for opening the menu, without a popup on the screen.
    emit menu()->aboutToShow();
    // The new bank comes last although its name sorts first, so the order is not alphabetical.
    EXPECT_EQ(entries(), (QStringList{"FluidR3_GM.sf2*", "TimGM6mb.sf2", "Arachno.sf2", "-", "&Other…"}));
}

TEST_F(SoundFontMenuWindow, APickIsRememberedAndUsedByThePreviewAndTheExport)
{
    writeBytes(w.folder.file("song.mid"), soundfiles::midi(1));
    open("song.mid");
    // Drops the calls made by opening the file, so that only those caused by the pick are
    // compared.
    player->calls.clear();
    entry("TimGM6mb.sf2")->trigger();
    EXPECT_EQ(player->soundFonts.last(), small);
    // The open file plays on it from now on.
    EXPECT_EQ(player->calls, (QStringList{"close", "open " + QString::fromLocal8Bit(w.folder.file("song.mid"))}));
    EXPECT_EQ(entries(), (QStringList{"FluidR3_GM.sf2", "TimGM6mb.sf2*", "-", "&Other…"}));
    EXPECT_EQ(remembered(), small);
    EXPECT_FALSE(w.storedFile().contains("TimGM6mb")) << "not in the preference file";

    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.mp3")), WebAudioFormat::Mp3};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.load(); }));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(exportedWith, small);
}

TEST_F(SoundFontMenuWindow, PickingTheOneInUseLeavesThePlayingFileAlone)
{
    writeBytes(w.folder.file("song.mid"), soundfiles::midi(1));
    open("song.mid");
    w.click("playButton");
    player->calls.clear();
    entry("FluidR3_GM.sf2")->trigger();
    // No close and no open: choosing the checked entry again must not interrupt the sound.
    EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join(", ").toStdString();
    EXPECT_EQ(player->soundFonts, QByteArrayList{best});
    EXPECT_EQ(remembered(), best);
}

TEST_F(SoundFontMenuWindow, OtherRefusesAFileThatIsNotASoundfontByName)
{
    // The name ends in .sf2 but the content is plain text, so the refusal has to come from reading
    // the file.
    const QByteArray notes = put("notes.sf2", "some notes");
    w.dialogs.nextSoundFontFile = FilePath(notes);
    entry("&Other…")->trigger();
    EXPECT_EQ(w.dialogs.soundFontDialogsAt, QStringList{QString::fromLocal8Bit(best)}) << "starts at the one in use";
    EXPECT_EQ(w.dialogs.errors,
              QStringList{QString::fromLocal8Bit(notes) + QStringLiteral(" is not a soundfont (an SF2 or SF3 file).")});
    EXPECT_EQ(player->soundFonts, QByteArrayList{best});
    EXPECT_EQ(entries(), (QStringList{"FluidR3_GM.sf2*", "TimGM6mb.sf2", "-", "&Other…"}));
    // A refused file leaves no settings file behind.
    EXPECT_FALSE(QFileInfo::exists(settings));
}

TEST_F(SoundFontMenuWindow, OtherTakesAnyBankAndListsItInUse)
{
    // This bank lies outside the sounds folder, so it can only be listed because it was picked.
    const QByteArray own = put("Rock & Roll.sf2", soundfiles::soundFontOutline(20));
    w.dialogs.nextSoundFontFile = FilePath(own);
    entry("&Other…")->trigger();
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
    EXPECT_EQ(player->soundFonts.last(), own);
    // Qt takes a single ampersand in a menu text for a mnemonic, so the one in the file name is
    // doubled to be shown.
    EXPECT_EQ(entries(), (QStringList{"FluidR3_GM.sf2", "TimGM6mb.sf2", "Rock && Roll.sf2*", "-", "&Other…"}));
    EXPECT_EQ(remembered(), own);
}

TEST_F(SoundFontMenuWindow, OtherCancelledChangesNothing)
{
    // No file was laid ready for the dialog, which then answers as if cancelled.
    entry("&Other…")->trigger();
    // Shows that the dialog did come up, so the unchanged state below is not due to a dead entry.
    EXPECT_EQ(w.dialogs.soundFontDialogsAt.size(), 1);
    EXPECT_EQ(player->soundFonts, QByteArrayList{best});
    EXPECT_FALSE(QFileInfo::exists(settings));
}

} // namespace

} // namespace tunewick
