/*
 * Checks the main window's side of a web audio export. A scripted exporter takes the real one's
 * place, so a test decides whether the export succeeds, fails or waits for a cancel. The fixture
 * opens a sound file and prepares the save dialog's answer; start() then installs the exporter and
 * triggers the command, which returns while the exporter works in another thread. From there a
 * test runs the event loop until the progress dialog has moved or gone, then looks at the snippet,
 * the errors and what the exporter noted. The test page is fetched over a local socket in the same
 * event loop.
 */
#include "forms/ExportRun.h"
#include "forms/PlayerButtons.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/UrlRecorder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tunewick {

namespace {

// An exporter on a leash, for the window's side of an export: it notes what it was asked,
// reports progress, and then does what the test scripted. It writes nothing.
class FakeExporter {
public:
    // SucceedWhenReleased holds at a quarter until release(). Fail throws after one report.
    // WaitForCancel reports a half over and over until the progress callback answers false, or
    // until release() lets it return as if it had succeeded.
    enum class Then { SucceedWhenReleased, Fail, WaitForCancel };

    // The returned function holds its own share of the state and a copy of the script, so the
    // window may keep and call it after this object is gone. Functions made by one FakeExporter
    // note into the same state.
    WebAudioExporter function(Then then)
    {
        return [state = m_state, then](const WebAudioExport& job, const ExportProgress& progress) {
            const QByteArray& output = job.output().bytes();
            {
                // The lock ends with this block. The success script takes the same mutex again
                // below, and a std::mutex must not be locked twice by one thread.
                const std::lock_guard lock(state->mutex);
                state->calls++;
                state->input = job.input().bytes();
                state->output = output;
                state->format = job.format();
                state->level = job.level();
            }
            switch (then) {
            case Then::SucceedWhenReleased: {
                progress(0.25);
                std::unique_lock lock(state->mutex);
                // The predicate covers a release() that came before the wait: released is already
                // true, so the wait returns at once. Several tests release right after start() and
                // rely on this.
                state->changed.wait(lock, [&] { return state->released; });
                // The callback is called without the mutex, as it is code of the window and
                // nothing here knows how long it takes.
                lock.unlock();
                progress(1.0);
                return;
            }
            case Then::Fail:
                progress(0.4);
                // The text has no full stop at its end. The failure test expects one in the error
                // display, so the window's side adds it.
                throw Error("Cannot write " + output + ": No space left on device");
            case Then::WaitForCancel:
                // Cancelling arrives as the callback's return value: false means stop. The
                // repeated 0.5 is what the tests see as 50 on the dialog.
                while (progress(0.5)) {
                    const std::lock_guard lock(state->mutex);
                    // A way out for a test that ends without cancelling: the fixture's destructor
                    // releases, and the loop stops instead of running on.
                    if (state->released)
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Set before the throw, so that it can be read as soon as the export has ended.
                state->sawCancel = true;
                throw ExportCancelled();
            }
        };
    }

    // Lets go of the waiting script, and of later ones too: nothing sets released back to false,
    // so another export with this exporter would not wait.
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

    // Shared by the test's thread and the exporter's. The mutex guards released and the notes of
    // the job; sawCancel is written outside the mutex and is atomic for that reason.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int calls = 0;
        QByteArray input;
        QByteArray output;
        WebAudioFormat format = WebAudioFormat::OggVorbis;
        ExportLevel level;
        std::atomic<bool> sawCancel = false;
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

class ExportWindow : public testing::Test {
public:
    // The order matters: the player has to be in place and the file dialog's answer set before the
    // click that opens the sound. The export target is what the save dialog will answer unless a
    // test replaces it.
    ExportWindow()
    {
        control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(*player);
        w.dialogs.nextSoundFile = FilePath(w.folder.file("song.mid"));
        w.click("openButton");
        w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis};
    }
    // Runs before the members are destroyed. The window waits for a running export when it goes,
    // so an exporter still held at its wait would hang the test here.
    ~ExportWindow() override { exporter.release(); }

    // Triggers the real menu action, so a disabled command starts nothing. Set nextExportTarget
    // before calling this, since the save dialog is asked during the trigger.
    void start(FakeExporter::Then then)
    {
        w.form->setWebAudioExporter(exporter.function(then));
        exportCommand()->trigger();
    }
    QAction* exportCommand() const { return w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction")); }
    // Looked up afresh at every call, because the dialog exists only while an export runs: null
    // means that none has begun or that it has ended.
    QProgressDialog* progress() const { return w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")); }
    // Runs the event loop while it waits, so that the exporter's reports and its end can reach the
    // window. It gives up after Qt's default of five seconds and returns false.
    bool waitForTheEnd() const
    {
        return QTest::qWaitFor([this] { return progress() == nullptr; });
    }

    // Outlives the window that plays through it.
    std::unique_ptr<RecordingPlayer> recording = std::make_unique<RecordingPlayer>();
    RecordingPlayer* player = recording.get();
    MainWindowDriver w;
    // Members are destroyed in reverse order, so this goes before the window. The function the
    // window holds keeps the shared state alive beyond it.
    FakeExporter exporter;
};

TEST_F(ExportWindow, ShowsProgressOverAWindowThatGoesOnAndThenTheSnippet)
{
    w.edit("onlineFolderEdit")->setText(QStringLiteral("https://pellmoor.example/tunes/"));
    w.click("includeFolderBox");
    // What the form would compose from its pieces, taken before the export. It is compared again
    // at the end, apart from the text shown in the snippet field.
    const QByteArray composed = w.form->snippet().compose();
    QByteArrayList lines;
    for (int i = 1; i <= 6; ++i)
        lines << w.line(i);

    start(FakeExporter::Then::SucceedWhenReleased);
    // The command returned while the export still runs.
    QProgressDialog* dialog = progress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(), "Exporting song.ogg…");
    // The exporter reported 0.25 and now waits, so the value settles at 25. The report comes from
    // another thread, hence the wait instead of a plain comparison.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->value() == 25; }));
    EXPECT_FALSE(exportCommand()->isEnabled()) << "one export at a time";
    // The proposed name comes from the opened song.mid with an mp3 ending. The fake dialog
    // answered song.ogg all the same, and that answer decides the rest.
    EXPECT_EQ(w.dialogs.proposedExports, QStringList(QString::fromLocal8Bit(w.folder.file("song.mp3"))));

    exporter.release();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
    EXPECT_EQ(exporter.m_state->input, w.folder.file("song.mid"));
    EXPECT_EQ(exporter.m_state->output, w.folder.file("song.ogg"));
    EXPECT_EQ(exporter.m_state->format, WebAudioFormat::OggVorbis);
    EXPECT_EQ(w.snippetText(), webAudioSnippet("https://pellmoor.example/tunes/", "song.ogg", "song.mid"));
    EXPECT_TRUE(exportCommand()->isEnabled());

    // A fixed text: the pieces and the preference lines are as they were, and the next
    // option change composes from them.
    EXPECT_EQ(w.form->snippet().compose(), composed);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(w.line(i), lines[i - 1]) << "line " << i;
    // Choosing an option composes from the untouched pieces, so the text names song.mid again and
    // the web audio snippet is gone.
    w.click("embedOption");
    EXPECT_EQ(w.snippetText(),
              R"(<embed  src="https://pellmoor.example/tunes/song.mid" autostart="true" loop="false" )"
              R"(width="0" height="0" visualmode="false">)");
}

TEST_F(ExportWindow, TheChosenLevelReachesTheExporter)
{
    const ExportLevel level{ExportLevel::Rule::Target, -20};
    // Takes the place of the fixture's target, which names no level.
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.ogg")), WebAudioFormat::OggVorbis, level};
    start(FakeExporter::Then::SucceedWhenReleased);
    exporter.release();
    ASSERT_TRUE(waitForTheEnd());
    const std::lock_guard lock(exporter.m_state->mutex);
    EXPECT_EQ(exporter.m_state->level, level);
}

TEST_F(ExportWindow, TheChosenFormatReachesTheExporterAndTheNameTheSnippet)
{
    // The target lies in a subfolder, but the snippet is expected to name just the file:
    // web/tune.mp3 becomes tune.mp3. The online folder is left out, so the first argument is
    // empty.
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("web/tune.mp3")), WebAudioFormat::Mp3};
    start(FakeExporter::Then::SucceedWhenReleased);
    exporter.release();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_EQ(exporter.m_state->format, WebAudioFormat::Mp3);
    EXPECT_EQ(w.snippetText(), webAudioSnippet("", "tune.mp3", "song.mid"));
}

TEST_F(ExportWindow, ALoopAskedForInTheDialogLoopsTheSnippetAndItsScript)
{
    // The empty braces keep the default level; the last value asks for the loop.
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("tune.mp3")), WebAudioFormat::Mp3, {}, true};
    start(FakeExporter::Then::SucceedWhenReleased);
    exporter.release();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_EQ(w.snippetText(), webAudioSnippet("", "tune.mp3", "song.mid", true));
    // The fake exporter writes nothing, so this script file beside the sound comes from the
    // window's side of the export.
    EXPECT_EQ(readBytes(w.folder.file("tune.mp3.js")), webAudioScript("tune.mp3", true));
}

TEST_F(ExportWindow, TheWebAudioSnippetEntryWaitsForAnExportAndThenBringsItBack)
{
    auto* again = w.form->findChild<QAction*>(QStringLiteral("webAudioSnippetAction"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEnabled());
    start(FakeExporter::Then::SucceedWhenReleased);
    exporter.release();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(again->isEnabled());
    // Set after the export, so the last check can tell a snippet composed anew from one kept since
    // then. The click also replaces the web audio text by a bgsound snippet, which gives the entry
    // something to bring back.
    w.edit("onlineFolderEdit")->setText("https://site.example/");
    w.click("includeFolderBox");
    EXPECT_TRUE(w.snippetText().startsWith("<bgsound"));
    again->trigger();
    EXPECT_EQ(w.snippetText(), webAudioSnippet("https://site.example/", "song.ogg", "song.mid"));
}

// One request to the test page's server, answered in this thread's event loop.
struct Answer {
    QByteArray status; // "200", "404", or "" when nothing answered
    // Begins with the status line, and ends before the blank line that closes the headers.
    QByteArray headers;
    QByteArray body;
};

// Sends the request over a bare socket, so a target such as ../song.ogg arrives exactly as
// written, with no client tidying it first. The waits run the event loop because the server lives
// in this same thread and could not answer during a blocking read. An Answer with empty fields
// means no connection, no close within five seconds, or no end of headers.
Answer fetch(const QUrl& server, const QByteArray& target, const QByteArray& headers = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    // A refused connection ends the wait as well; the state tells which.
    (void)QTest::qWaitFor(
        [&] {
            return socket.state() != QAbstractSocket::ConnectingState
                && socket.state() != QAbstractSocket::HostLookupState;
        },
        5000);
    if (socket.state() != QAbstractSocket::ConnectedState)
        return {};
    // Extra headers must each bring their own line end, as the final one here makes the blank line
    // that ends the request.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    QByteArray got;
    const bool closed = QTest::qWaitFor(
        [&] {
            // Runs again and again during the wait, adding what has arrived. The end of the answer
            // is told by the server closing the connection, not by a length.
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    if (!closed)
        return {};
    got += socket.readAll();
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    // In "HTTP/1.1 200 OK" the version and its space take nine characters, so the three from index
    // 9 are "200". The body starts after the four characters of the separator.
    return {got.mid(9, 3), got.left(end), got.mid(end + 4)};
}

class TestPage : public ExportWindow {
public:
    // An export that succeeded, with a sound file the fake exporter did not write.
    void exported()
    {
        // Eighteen bytes, with "and" at offsets 5 to 7; the range checks count on both. The next
        // file is bait: it lies in the same folder and must not be served.
        writeBytes(w.folder.file("song.ogg"), "OggS and the sound");
        writeBytes(w.folder.file("private.txt"), "not for the browser");
        start(FakeExporter::Then::SucceedWhenReleased);
        exporter.release();
        // A failed ASSERT leaves this function but not the test that called it, which goes on with
        // its own checks.
        ASSERT_TRUE(waitForTheEnd());
    }
    QAction* testCommand() const { return w.form->findChild<QAction*>(QStringLiteral("testInBrowserAction")); }

    // Collects the http addresses the window opens, so that a test can fetch them itself.
    UrlRecorder browser{QStringLiteral("http")};
};

TEST_F(TestPage, ServesThePageAndTheExportsFilesOnlyAndSaysWhere)
{
    ASSERT_NE(testCommand(), nullptr);
    EXPECT_FALSE(testCommand()->isEnabled()) << "nothing was exported yet";
    exported();
    ASSERT_TRUE(testCommand()->isEnabled());
    testCommand()->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl url = browser.opened[0];
    EXPECT_EQ(url.host(), "127.0.0.1");
    ASSERT_EQ(w.dialogs.told.size(), 1);
    EXPECT_TRUE(w.dialogs.told[0].contains(url.toString())) << w.dialogs.told[0].toStdString();
    // The path the page was opened under. File names are appended to it directly, and the same
    // names without it must give 404.
    const QByteArray root = url.path().toLatin1();

    const Answer page = fetch(url, root);
    EXPECT_EQ(page.status, "200");
    EXPECT_TRUE(page.headers.contains("Content-Type: text/html"));
    EXPECT_TRUE(page.body.contains(webAudioSnippet("", "song.ogg", "song.mid"))) << page.body.toStdString();
    const Answer sound = fetch(url, root + "song.ogg");
    EXPECT_EQ(sound.status, "200");
    EXPECT_TRUE(sound.headers.contains("Content-Type: audio/ogg"));
    EXPECT_EQ(sound.body, "OggS and the sound");
    // exported() wrote no such file; the window's side made it during the export.
    EXPECT_EQ(fetch(url, root + "song.ogg.js").body, webAudioScript("song.ogg"));
    // A media element asks for pieces.
    const Answer piece = fetch(url, root + "song.ogg", "Range: bytes=5-7\r\n");
    EXPECT_EQ(piece.status, "206");
    EXPECT_EQ(piece.body, "and");
    // Both ends of a range count, so 5-7 is three bytes, and 18 is the size of the whole file. A
    // start of 99 lies beyond it and gets 416.
    EXPECT_TRUE(piece.headers.contains("Content-Range: bytes 5-7/18"));
    EXPECT_EQ(fetch(url, root + "song.ogg", "Range: bytes=99-\r\n").status, "416");
    // Nothing else of the folder, however it is asked for, and nothing without the address.
    for (const QByteArray& other : {root + "private.txt", root + "../song.ogg", root + "%2E%2E%2Fprivate.txt",
                                    root + "twpref.dat", QByteArray("/song.ogg"), QByteArray("/")})
        EXPECT_EQ(fetch(url, other).status, "404") << other.toStdString();
}

TEST_F(TestPage, EndsWithTheNextTestAndWithTheWindow)
{
    exported();
    testCommand()->trigger();
    testCommand()->trigger();
    ASSERT_EQ(browser.opened.size(), 2);
    // Anything but 200 will do: a refused connection gives an empty status, while a later server
    // on the same port would answer 404.
    EXPECT_NE(fetch(browser.opened[0], browser.opened[0].path().toLatin1()).status, "200") << "the first still answers";
    EXPECT_EQ(fetch(browser.opened[1], browser.opened[1].path().toLatin1()).status, "200");
    // Destroys the window, and the server with it. The last fetch then finds nobody listening,
    // which shows as an empty status.
    w.form.reset();
    EXPECT_EQ(fetch(browser.opened[1], browser.opened[1].path().toLatin1()).status, "");
}

struct CancelCase {
    const char* name;
    std::function<void(QProgressDialog*)> cancel;
    // Lets GoogleTest print the case by its name, as a std::function has no readable form.
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelExport : public ExportWindow, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelExport, StopsTheExportQuietlyAndLeavesTheSnippet)
{
    const QByteArray before = w.snippetText();
    start(FakeExporter::Then::WaitForCancel);
    QProgressDialog* dialog = progress();
    ASSERT_NE(dialog, nullptr);
    // Reaching 50 shows that the exporter is in its loop, so the cancel that follows hits an
    // export in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->value() == 50; }));
    GetParam().cancel(dialog);
    // Up until the export has really stopped.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), "Cancelling…");
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(exporter.m_state->sawCancel);
    // The exporter ended by throwing ExportCancelled, which must not be shown as an error.
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
    EXPECT_EQ(w.snippetText(), before);
    EXPECT_TRUE(exportCommand()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelExport,
                         testing::Values(CancelCase{"CancelButton",
                                                    [](QProgressDialog* d) {
                                                        // Found by type alone, so this counts on the Cancel
                                                        // button being the push button the dialog yields.
                                                        QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
                                                    }},
                                         CancelCase{"Escape",
                                                    [](QProgressDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
                                         CancelCase{"CloseBox", [](QProgressDialog* d) { d->close(); }}),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

TEST_F(ExportWindow, AFailureGoesToTheErrorDisplayAndLeavesTheSnippet)
{
    const QByteArray before = w.snippetText();
    start(FakeExporter::Then::Fail);
    ASSERT_TRUE(waitForTheEnd());
    // The exporter's message with a full stop added.
    EXPECT_EQ(w.dialogs.errors,
              QStringList("Cannot write " + QString::fromLocal8Bit(w.folder.file("song.ogg"))
                          + ": No space left on device."));
    EXPECT_EQ(w.snippetText(), before);
    EXPECT_TRUE(exportCommand()->isEnabled());
}

TEST_F(ExportWindow, ACancelledSaveDialogStartsNothing)
{
    // An empty target is how the fake save dialog says it was cancelled. The dialog must have been
    // asked once, but no exporter called.
    w.dialogs.nextExportTarget.reset();
    start(FakeExporter::Then::SucceedWhenReleased);
    EXPECT_EQ(w.dialogs.proposedExports.size(), 1);
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(exporter.m_state->calls, 0);
}

// An MP3 sound file is offered its own name.
TEST_F(ExportWindow, AnMp3SoundFileIsNotExportedOntoItself)
{
    writeBytes(w.folder.file("tune.mp3"), "ID3");
    w.dialogs.nextSoundFile = FilePath(w.folder.file("tune.mp3"));
    w.click("openButton");
    // Another spelling of the opened file's path. Comparing the texts would miss that it is the
    // same file, and the export would overwrite its own source.
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("sub/../tune.mp3")), WebAudioFormat::Mp3};
    // The folder has to exist for a path through sub/.. to resolve.
    QDir(QString::fromLocal8Bit(w.folder.path())).mkdir(QStringLiteral("sub"));
    start(FakeExporter::Then::SucceedWhenReleased);
    EXPECT_EQ(w.dialogs.proposedExports.last(), QString::fromLocal8Bit(w.folder.file("tune.mp3")));
    EXPECT_EQ(
        w.dialogs.errors,
        QStringList("Cannot export " + QString::fromLocal8Bit(w.folder.file("sub/../tune.mp3")) + " onto itself."));
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(exporter.m_state->calls, 0);
    EXPECT_EQ(readBytes(w.folder.file("tune.mp3")), "ID3");
}

TEST_F(ExportWindow, ClosingTheWindowMidwayCancelsAndWaitsForTheExport)
{
    start(FakeExporter::Then::WaitForCancel);
    ASSERT_NE(progress(), nullptr);
    // No wait follows, so the window's destructor itself has to cancel the export and stay until
    // the exporter has noticed.
    w.form.reset();
    EXPECT_TRUE(exporter.m_state->sawCancel);
}

struct CloseWay {
    const char* name;
    // Gets both the window and the dialog, as one way acts on the first and the other on the
    // second.
    std::function<void(MainWindowDriver&, QProgressDialog*)> close;
    friend void PrintTo(const CloseWay& c, std::ostream* os) { *os << c.name; }
};

class CloseDuringExport : public ExportWindow, public testing::WithParamInterface<CloseWay> {};

// The window stays until the export has stopped and removed what it wrote, then goes.
TEST_P(CloseDuringExport, StopsTheExportAndClosesOnceItHas)
{
    start(FakeExporter::Then::WaitForCancel);
    QProgressDialog* dialog = progress();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->value() == 50; }));
    GetParam().close(w, dialog);
    // The driver still owns the form after it closed, so it can be asked whether it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }));
    EXPECT_TRUE(exporter.m_state->sawCancel);
    EXPECT_EQ(progress(), nullptr);
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringExport,
                         testing::Values(CloseWay{"CloseTheWindow",
                                                  [](MainWindowDriver& w, QProgressDialog*) {
                                                      // The close is refused at first, so close() returns
                                                      // false and the window stays up. It goes later, in
                                                      // the test's wait, once the exporter has seen the
                                                      // cancel.
                                                      EXPECT_FALSE(w.form->close()) << "not before the export stopped";
                                                      EXPECT_TRUE(w.form->isVisible());
                                                  }},
                                         CloseWay{"CtrlQOnTheProgress",
                                                  [](MainWindowDriver&, QProgressDialog* dialog) {
                                                      // The key goes to the progress dialog, which is
                                                      // modal over the window, and must quit from there
                                                      // too. It needs to be the active window for that.
                                                      dialog->activateWindow();
                                                      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                                                      QTest::keyClick(dialog, Qt::Key_Q, Qt::ControlModifier);
                                                  }}),
                         [](const testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

TEST_F(ExportWindow, IsAvailableOnlyWithASoundOpenAndAnExporter)
{
    // The Fail script does not get to run here: the command is triggered just once, while it is
    // disabled.
    w.form->setWebAudioExporter(exporter.function(FakeExporter::Then::Fail));
    EXPECT_TRUE(exportCommand()->isEnabled());
    player->opens = false;
    w.click("openButton");
    EXPECT_FALSE(exportCommand()->isEnabled()) << "after a failed open";
    exportCommand()->trigger();
    EXPECT_TRUE(w.dialogs.proposedExports.isEmpty());
    player->opens = true;
    w.click("openButton");
    EXPECT_TRUE(exportCommand()->isEnabled());
    // An empty function counts as having no exporter, even with a sound open.
    w.form->setWebAudioExporter(nullptr);
    EXPECT_FALSE(exportCommand()->isEnabled());
}

// Does without the fixture, whose constructor already opens a sound.
TEST(ExportCommand, IsUnavailableWithNothingOpen)
{
    MainWindowDriver fresh;
    FakeExporter exporter;
    fresh.form->setWebAudioExporter(exporter.function(FakeExporter::Then::Fail));
    EXPECT_FALSE(fresh.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->isEnabled());
}

} // namespace

} // namespace tunewick
