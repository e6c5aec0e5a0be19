/*
 * Checks what the play form shows and stores at construction, depending on what it finds under the
 * name twpref.dat: nothing, a stored file, a file it may not read, or a directory. Each test
 * prepares the folder first and builds the form last, because the constructor does the loading,
 * the first save and the error reports. The results are then read from the form's fields, the
 * file's bytes and the errors collected by FakeDialogs.
 */
#include "MPUnit.h"

#include "FakeDialogs.h"
#include "StoredLines.h"
#include "TempFolder.h"
#include "Widgets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace tunewick {

namespace {

QString text(QWidget* form, const char* edit)
{
    return control<QLineEdit>(form, edit)->text();
}

TEST(StartupFill, FirstStartCreatesTheFileAndLeavesTheFieldsEmpty)
{
    TempFolder folder;
    FakeDialogs dialogs;
    TPlayForm form(dialogs);
    EXPECT_EQ(text(&form, "Edit1"), "");
    EXPECT_EQ(text(&form, "Edit2"), "");
    EXPECT_EQ(readBytes(folder.file("twpref.dat")), tunewick::PreferenceLines::builtInText());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST(StartupFill, NextStartShowsTheStoredFolders)
{
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    FakeDialogs dialogs;
    TPlayForm form(dialogs);
    EXPECT_EQ(text(&form, "Edit1"), "http://old.example/");
    EXPECT_EQ(text(&form, "Edit2"), "C:\\old\\");
    // The whole text is compared as well, so loading must not rewrite lines that the two fields do
    // not show.
    EXPECT_EQ(form.preferenceLines().text(), kStored);
}

// An unreadable file is reported and the window still opens as laid out, with an empty snippet.
TEST(StartupFill, AnUnreadableFileIsShownAndTheWindowStillOpens)
{
    // Permission bits do not stop root from reading, so the failure could not be produced.
    if (runningAsRoot())
        GTEST_SKIP() << "root may read any file; the unprivileged run covers this";
    TempFolder folder;
    writeBytes(folder.file("twpref.dat"), kStored);
    // This replaces the whole mode: the file exists and can be written, but opening it to read
    // fails.
    std::filesystem::permissions("twpref.dat", std::filesystem::perms::owner_write);
    FakeDialogs dialogs;
    TPlayForm form(dialogs);
    // Exactly one error, about opening: the start must not go on to report a failed save too.
    EXPECT_EQ(dialogs.errors,
              QStringList("Cannot open file " + QString::fromLocal8Bit(folder.file("twpref.dat")) + "."));
    EXPECT_EQ(text(&form, "Edit1"), "");
    EXPECT_FALSE(control<QAbstractButton>(&form, "CheckBox1")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "RadioButton1")->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(&form, "RadioButton4")->isChecked());
    EXPECT_EQ(control<QPlainTextEdit>(&form, "Memo1")->toPlainText(), "");
}

TEST(StartupFill, AFailedFirstSaveIsShownWithTheFieldsAlreadyEmpty)
{
    TempFolder folder;
    // A directory under the file's name makes the save fail whoever runs the test, so no skip for
    // root is needed.
    std::filesystem::create_directory("twpref.dat");
    FakeDialogs dialogs;
    TPlayForm form(dialogs);
    EXPECT_EQ(dialogs.errors, QStringList(shownCannotCreateFile(folder.file("twpref.dat"))));
    EXPECT_EQ(text(&form, "Edit1"), "");
}

} // namespace

} // namespace tunewick
