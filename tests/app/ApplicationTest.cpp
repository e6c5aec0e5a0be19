/*
 * Checks the title rule on plain strings, then builds real Application objects on Qt's offscreen
 * platform to test start, wiring and shutdown. Checks that need a running event loop are posted as
 * zero timers before run(), followed by one that closes the main window so that run() returns. A
 * box shown during construction would block before the test could react, so a startup hook puts a
 * closer in place when a test asks for it.
 */
#include "app/Application.h"
#include "app/QtDialogs.h"
#include "forms/AboutWindow.h"
#include "forms/MainWindow.h"
#include "forms/PlayerButtons.h"
#include "sound/SoundPlayer.h"

#include "tests/support/ModalCloser.h"
#include "tests/support/StoredLines.h"
#include "tests/support/TempFolder.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace tunewick {

namespace {

struct TitleCase {
    const char* programFile;
    const char* title;
    // GoogleTest finds this overload by argument lookup and names the failing case with it instead
    // of dumping bytes.
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.programFile; }
};

class TitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, IsTheFileNameWithTheRestInLowerCase)
{
    EXPECT_EQ(tunewick::applicationTitle(QString::fromLatin1(GetParam().programFile)),
              QString::fromLatin1(GetParam().title));
}

// Only the last extension goes, so MyProg.Tool.bin gives Myprog.tool, and a dot in a folder name
// does not count. The first letter keeps its case: tunewick stays in lower case.
INSTANTIATE_TEST_SUITE_P(Rule, TitleTest,
                         testing::Values(TitleCase{"/opt/bin/TOOLS.EXE", "Tools"},
                                         TitleCase{"/usr/bin/tunewick", "tunewick"}, TitleCase{"Tunewick", "Tunewick"},
                                         TitleCase{"/a/MyProg.Tool.bin", "Myprog.tool"}, TitleCase{"/a/b.c/x", "x"}));

// One process, one application: the arguments must outlive it.
int argc = 1;
// A writable array, as argv holds plain char pointers and a string literal does not convert to
// one.
char programName[] = "app_tests";
char* argv[] = {programName, nullptr};

ModalCloser* startupCloser = nullptr;
// Has to be set before the Application is constructed, as the hook looks at it only then.
bool closeStartupBoxes = false;

// Boxes shown while the application is being built need a closer that exists before them.
void armStartupCloser()
{
    // The application object owns the closer, so startupCloser may be used only while that
    // application lives.
    if (closeStartupBoxes)
        startupCloser = new ModalCloser(QMessageBox::Ok, qApp);
}
// Qt calls the function from within the QCoreApplication constructor, when qApp is already set.
Q_COREAPP_STARTUP_FUNCTION(armStartupCloser)

void closeWhenRunning(tunewick::Application& application)
{
    // The timer fires only once run() has started the event loop, so the close is not lost before
    // it.
    QTimer::singleShot(0, [&application] { application.mainWindow().close(); });
}

class ApplicationTest : public testing::Test {
protected:
    // Qt reads the platform name when the application is constructed, so it is set here, ahead of
    // each test body. Offscreen needs no display.
    ApplicationTest() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    TempFolder folder;
};

TEST_F(ApplicationTest, ClosingTheMainWindowEndsTheRunWithCodeZeroAndTheAboutWindowGoesFirst)
{
    // Declared outside the block because the windows add to it while the application is being
    // destroyed.
    QStringList destroyed;
    {
        tunewick::Application application(argc, argv);
        QObject::connect(&application.mainWindow(), &QObject::destroyed, [&] { destroyed << "main window"; });
        QObject::connect(&application.aboutWindow(), &QObject::destroyed, [&] { destroyed << "about window"; });
        bool centred = false;
        bool aboutHidden = false;
        // Posted ahead of the closing timer, so that it looks at the window while it is still
        // open.
        QTimer::singleShot(0, [&] {
            MainWindow& form = application.mainWindow();
            // The length adds both axes: 3 pixels across and 5 down make 8, which still passes.
            const QPoint offset = form.geometry().center() - form.screen()->availableGeometry().center();
            // Within the window frame's few pixels.
            centred = form.isVisible() && offset.manhattanLength() <= 8;
            aboutHidden = !application.aboutWindow().isVisible();
        });
        closeWhenRunning(application);
        EXPECT_EQ(application.run(), 0);
        EXPECT_TRUE(centred);
        EXPECT_TRUE(aboutHidden);
    }
    // Comparing the whole list checks the order and also that each window was destroyed exactly
    // once.
    EXPECT_EQ(destroyed, QStringList({"about window", "main window"}));
}

TEST_F(ApplicationTest, TheWindowDrivesTheApplicationsSoundPlayer)
{
    // The event loop is not needed here, as the player is already connected once construction is
    // done.
    tunewick::Application application(argc, argv);
    EXPECT_EQ(application.mainWindow().findChild<PlayerButtons*>("playerButtons")->soundPlayer(),
              &application.soundPlayer());
    EXPECT_THROW(makeSdlSoundPlayer(), std::logic_error) << "the application's player is the one live player";
}

TEST_F(ApplicationTest, AnErrorAtStartIsShownInTheStopBoxAndTheWindowStillOpens)
{
    // A directory of that name keeps the file from being created, which provokes the error at
    // start.
    std::filesystem::create_directory("twpref.dat");
    closeStartupBoxes = true;
    tunewick::Application application(argc, argv);
    // These two are assertions that end the test, since the lines below use the pointer and the
    // first box seen. Exactly one box also means that no second error followed.
    ASSERT_NE(startupCloser, nullptr);
    ASSERT_EQ(startupCloser->seen.size(), 1);
    const ModalCloser::Seen& box = startupCloser->seen.front();
    EXPECT_EQ(box.text, shownCannotCreateFile(folder.file("twpref.dat")));
    EXPECT_EQ(box.title, "app_tests");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);

    bool shown = false;
    QTimer::singleShot(0, [&] { shown = application.mainWindow().isVisible(); });
    closeWhenRunning(application);
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(application.mainWindow().findChild<QPlainTextEdit*>("snippetEdit")->toPlainText(), "");
}

} // namespace

} // namespace tunewick
