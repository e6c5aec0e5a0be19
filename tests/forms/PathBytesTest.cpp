// Paths stay the system's bytes from wherever they come to the open call, whatever the bytes.
#include "forms/Drop.h"
#include "forms/PlayerButtons.h"
#include "forms/Text.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace tunewick {

namespace {

// A carried path is a QString that must turn back into the same bytes, even where they are not
// valid UTF-8, such as a lone \xC3. Plain ASCII is carried unchanged. toUi() is for display: it
// shows the byte E9 as é.
TEST(CarriedPath, GivesBackEveryByteSequence)
{
    const QByteArray paths[] = {
        "/music/song.mid",
        "/music/caf\xE9.wav",
        "/m\xC3\xBCsik/\xE2\x82\xAC.mid",
        "\xFF\xFE\x80",
        "\xED\xB2\x80",     // a surrogate's UTF-8 form, which is not UTF-8
        "\xF0\x9F\x8E\xB5", // a character beyond the BMP
        "\xC3",
    };
    for (const QByteArray& path : paths)
        EXPECT_EQ(pathBytes(carryPath(path)), path) << path.toHex().constData();
    EXPECT_EQ(carryPath("/music/song.mid"), QStringLiteral("/music/song.mid"));
    EXPECT_EQ(toUi("/music/caf\xE9.wav"), QStringLiteral("/music/caf\u00E9.wav"));
}

TEST(CarriedPath, ComesBackFromTheFileDialogForAnExistingName)
{
    TempFolder folder;
    // The name is relative, so the test relies on the temporary folder being the current
    // directory.
    writeBytes("caf\xE9.wav", "RIFF");
    // Qt's dialog lists the name as it decodes it.
    const QString listed = QString::fromLocal8Bit(folder.path()) + QStringLiteral("/caf\uFFFD.wav");
    // The replacement character has lost the byte E9, so it can be recovered only from the file
    // that exists in the folder. That is why the file is written first.
    EXPECT_EQ(pathBytes(pathFromDialog(listed)), folder.file("caf\xE9.wav"));
    EXPECT_EQ(pathBytes(pathFromDialog(QStringLiteral("plain.wav"))), "plain.wav");
}

TEST(CarriedPath, ANewNameInAFolderShownInWindows1252KeepsTheFoldersBytes)
{
    TempFolder folder;
    std::filesystem::create_directory("caf\xE9");
    const QString shown = QString::fromLocal8Bit(folder.path()) + QStringLiteral("/caf\u00E9/new.mp3");
    // The new file does not exist yet, but its folder does. Encoding é as UTF-8 would give C3 A9
    // and so name another folder; the byte E9 must come back.
    EXPECT_EQ(pathBytes(pathFromDialog(shown)), folder.file("caf\xE9/new.mp3"));
}

TEST(CarriedPath, ComesFromADroppedAddress)
{
    QMimeData data;
    // %E9 stands for a single byte that is not UTF-8 by itself, and it has to survive the way
    // through QUrl.
    data.setUrls({QUrl::fromEncoded("file:///music/caf%E9.mid")});
    EXPECT_EQ(pathBytes(droppedSoundFile(data)), "/music/caf\xE9.mid");
}

TEST(CarriedPath, ReachesThePlayerAndShowsAsWindows1252InTheCaption)
{
    // Outlives the window that plays through it.
    RecordingPlayer player;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(player);
    ASSERT_TRUE(w.form->openSoundFile(carryPath(w.folder.file("caf\xE9.wav"))));
    // The player control keeps the full path in bytes, the snippet only the file name in bytes,
    // and the caption shows the name decoded.
    EXPECT_EQ(control<PlayerButtons>(w.form.get(), "playerButtons")->fileName(), w.folder.file("caf\xE9.wav"));
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Tunewick - caf\u00E9.wav"));
    EXPECT_EQ(w.form->snippet().soundFileName(), "caf\xE9.wav");
}

// The export's proposal for a sound file whose name is not UTF-8, taken as proposed.
TEST(CarriedPath, AnExportAsProposedKeepsTheSoundFilesBytes)
{
    // Declared before the window, so it is destroyed after it.
    RecordingPlayer player;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(player);
    ASSERT_TRUE(w.form->openSoundFile(carryPath(w.folder.file("caf\xE9.mid"))));
    QByteArray exported;
    // Writes no file; it only notes the path the job would write to.
    w.form->setWebAudioExporter(
        [&exported](const WebAudioExport& job, const ExportProgress&) { exported = job.output(); });
    // The answer is the proposal in its displayed form, so é has to find its way back to the byte
    // E9.
    w.dialogs.nextExportTarget = ExportTarget{toUi(w.folder.file("caf\xE9.mp3")), WebAudioFormat::Mp3};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    ASSERT_EQ(w.dialogs.proposedExports, QStringList(toUi(w.folder.file("caf\xE9.mp3"))));
    // The export need not have run when trigger() returns, so the test waits for the path to
    // arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exported.isEmpty(); }));
    EXPECT_EQ(exported, w.folder.file("caf\xE9.mp3"));
}

} // namespace

} // namespace tunewick
