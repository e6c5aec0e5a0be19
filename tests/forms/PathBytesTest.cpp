// Paths stay the system's bytes from wherever they come to the open call, whatever the bytes.
#include "forms/Drop.h"
#include "forms/PlayerButtons.h"
#include "system/TextEncoding.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

TEST(CarriedPath, ComesFromADroppedAddress)
{
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file:///music/caf%E9.mid")});
    EXPECT_EQ(droppedSoundFile(data).bytes(), "/music/caf\xE9.mid");
}

TEST(CarriedPath, ReachesThePlayerAndShowsAsWindows1252InTheCaption)
{
    // Outlives the window that plays through it.
    RecordingPlayer player;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(player);
    ASSERT_TRUE(w.form->openSoundFile(FilePath(w.folder.file("caf\xE9.wav"))));
    EXPECT_EQ(control<PlayerButtons>(w.form.get(), "playerButtons")->fileName().bytes(), w.folder.file("caf\xE9.wav"));
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Tunewick - caf\u00E9.wav"));
    EXPECT_EQ(w.form->snippet().soundFileName(), "caf\xE9.wav");
}

// The export's proposal for a sound file whose name is not UTF-8 is shown as Windows-1252, and
// what the dialog answers is what gets written.
TEST(CarriedPath, AnExportAsProposedKeepsTheSoundFilesBytes)
{
    RecordingPlayer player;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(player);
    ASSERT_TRUE(w.form->openSoundFile(FilePath(w.folder.file("caf\xE9.mid"))));
    QByteArray exported;
    w.form->setWebAudioExporter(
        [&exported](const WebAudioExport& job, const ExportProgress&) { exported = job.output().bytes(); });
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("caf\xE9.mp3")), WebAudioFormat::Mp3};
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    ASSERT_EQ(w.dialogs.proposedExports, QStringList(toUi(w.folder.file("caf\xE9.mp3"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exported.isEmpty(); }));
    EXPECT_EQ(exported, w.folder.file("caf\xE9.mp3"));
}

} // namespace

} // namespace tunewick
