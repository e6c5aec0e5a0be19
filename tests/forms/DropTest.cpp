/*
 * Drops files and text on the main window and its fields by sending the drag events straight to
 * the widgets. A dropped sound file must behave as one chosen with Open, wherever it lands, and
 * must be refused while Both is on. Plain text must still go into a field. The last test calls
 * droppedSoundFile directly to fix which address of a drag counts.
 */
#include "forms/Drop.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/SoundFiles.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

// A file manager's drag: the file's address as a URL list and as plain text.
std::unique_ptr<QMimeData> fileDrag(const QString& path)
{
    // The plain text matters: a text field would gladly insert it, which is what the field tests
    // guard against.
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(QUrl::fromLocalFile(path).toString());
    return data;
}

// Drags data onto target and drops it there, as the window system delivers it; true when
// the drop was taken.
bool dragAndDrop(QWidget* target, const QMimeData& data)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Enter, move and drop go out in the order of a real drag. sendEvent delivers each one before
    // returning, so whether it was accepted can be read afterwards.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Runs whatever the drop has queued, so that the caller sees its effects.
    QCoreApplication::processEvents();
    return enter.isAccepted() && drop.isAccepted();
}

class DroppedFile : public testing::Test {
protected:
    // SDL's dummy driver needs no sound device, so these tests can load a real file on a machine
    // without one.
    DroppedFile() { qputenv("SDL_AUDIODRIVER", "dummy"); }

    // Writes a small MIDI file into the test's folder and returns its path. The file has to exist
    // because the drop really loads it.
    QString song() const
    {
        writeBytes(w.folder.file("song.mid"), soundfiles::midi(1));
        return QString::fromLocal8Bit(w.folder.file("song.mid"));
    }
    // A plain text edit is a scroll area, so drops arrive at its viewport and not at the edit
    // itself.
    QWidget* snippetViewport() const { return w.snippetEdit()->viewport(); }
    QString status() const { return control<QLabel>(w.form.get(), "statusLabel")->text(); }

    MainWindowDriver w;
};

TEST_F(DroppedFile, OnTheWindowOpensAsOpenWould)
{
    // The drag data is a temporary that lives until the end of this statement, long enough for the
    // events that point to it.
    EXPECT_TRUE(dragAndDrop(w.form.get(), *fileDrag(song())));
    EXPECT_EQ(w.form->windowTitle(), "Tunewick - song.mid");
    EXPECT_EQ(w.snippetText(), R"(<bgsound src="song.mid" loop="1">)");
    EXPECT_EQ(status(), "Media loaded...");
    EXPECT_EQ(w.dialogs.chooseSoundFileCalls, 0) << "no file dialog";
}

TEST_F(DroppedFile, AMissingOneWarnsAsOpenWould)
{
    // Nothing has written gone.wav. The drop is still taken and the caption changes, but a warning
    // follows and no media is loaded.
    EXPECT_TRUE(dragAndDrop(w.form.get(), *fileDrag(QString::fromLocal8Bit(w.folder.file("gone.wav")))));
    EXPECT_EQ(w.form->windowTitle(), "Tunewick - gone.wav");
    EXPECT_EQ(w.dialogs.warnings.size(), 1);
    EXPECT_EQ(status(), "No media loaded!");
}

TEST_F(DroppedFile, IsRefusedWhileBothIsOn)
{
    w.click("bothOption");
    // Taken after the switch to Both, so the comparison shows the effect of the drop alone.
    const QByteArray script = w.snippetText();
    EXPECT_FALSE(dragAndDrop(w.form.get(), *fileDrag(song())));
    EXPECT_EQ(w.snippetText(), script);
    EXPECT_EQ(w.form->windowTitle(), " Tunewick - Pellmoor");
}

struct Field {
    const char* name;
    friend void PrintTo(const Field& f, std::ostream* os) { *os << f.name; }
};

class DroppedOnAField : public DroppedFile, public testing::WithParamInterface<Field> {
protected:
    // Maps the snippet field to its viewport; the folder edits receive drops themselves.
    QWidget* target() const
    {
        const QString name = QString::fromLatin1(GetParam().name);
        return name == "snippetEdit" ? snippetViewport() : w.find(GetParam().name);
    }
};

TEST_P(DroppedOnAField, OpensTheFileAndTypesNoAddress)
{
    const QString path = song();
    // Joining the two folder texts lets one comparison cover both fields.
    const QString before = w.edit("onlineFolderEdit")->text() + w.edit("localFolderEdit")->text();
    EXPECT_TRUE(dragAndDrop(target(), *fileDrag(path)));
    EXPECT_EQ(w.form->windowTitle(), "Tunewick - song.mid");
    EXPECT_FALSE(w.snippetText().contains("file:")) << w.snippetText().toStdString();
    EXPECT_EQ(w.edit("onlineFolderEdit")->text() + w.edit("localFolderEdit")->text(), before);
}

TEST_P(DroppedOnAField, WhileBothIsOnTakesNothing)
{
    w.click("bothOption");
    const QByteArray script = w.snippetText();
    EXPECT_FALSE(dragAndDrop(target(), *fileDrag(song())));
    EXPECT_EQ(w.snippetText(), script);
    EXPECT_FALSE(w.edit("onlineFolderEdit")->text().contains("file:"));
    EXPECT_FALSE(w.edit("localFolderEdit")->text().contains("file:"));
}

INSTANTIATE_TEST_SUITE_P(Fields, DroppedOnAField,
                         testing::Values(Field{"snippetEdit"}, Field{"onlineFolderEdit"}, Field{"localFolderEdit"}));

TEST(DroppedText, StillGoesIntoAField)
{
    MainWindowDriver w;
    QMimeData text;
    text.setText(QStringLiteral("/sounds/"));
    // Emptied first, so the field must end up holding exactly the dropped text.
    w.edit("onlineFolderEdit")->clear();
    EXPECT_TRUE(dragAndDrop(w.find("onlineFolderEdit"), text));
    EXPECT_EQ(w.edit("onlineFolderEdit")->text(), "/sounds/");
}

TEST(DroppedSoundFile, IsTheFirstLocalFileOfTheDrag)
{
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.mid")), QUrl::fromLocalFile("/music/b.mid"),
                  QUrl::fromLocalFile("/music/c.wav")});
    // The web address comes first but is not a local file, so b.mid is taken and c.wav after it is
    // ignored.
    EXPECT_EQ(droppedSoundFile(data).bytes(), "/music/b.mid");
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.mid"))});
    // With no local file in the drag the result is an empty path.
    EXPECT_TRUE(droppedSoundFile(data).isEmpty());
}

} // namespace

} // namespace tunewick
