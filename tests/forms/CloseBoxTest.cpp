// The window manager's close box on the main window during an export, on a real X11 display:
// Qt drops the request for a window under a modal dialog, so the export's watch passes it on.
#include "forms/PlayerButtons.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>

namespace tunewick {

namespace {

// Asks the X server for the number behind a name and waits for the answer. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create the atom if it does not exist yet.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
    return atom;
}

// What a window manager sends when its close box is clicked.
void clickTheCloseBox(QWidget& window)
{
    // This interface exists only on the xcb platform, so the test must check the platform before
    // calling here.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as 32-bit words: first the protocol asked for,
    // then a timestamp. The rest stay zero from the initialization.
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atomNamed(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atomNamed(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this process.
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // xcb buffers its requests, so this pushes the message out before the test starts to wait.
    xcb_flush(connection);
}

TEST(CloseBoxDuringExport, StopsTheExportAndClosesTheWindowOnceItHas)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X11 display (run under tests/wm.sh)";
    // Declared before the window so that it is destroyed after it.
    RecordingPlayer player;
    MainWindowDriver w;
    control<PlayerButtons>(w.form.get(), "playerButtons")->setSoundPlayer(player);
    w.dialogs.nextSoundFile = FilePath(w.folder.file("song.mid"));
    w.click("openButton");
    w.dialogs.nextExportTarget = ExportTarget{FilePath(w.folder.file("song.mp3")), WebAudioFormat::Mp3};
    std::atomic<bool> sawCancel = false;
    w.form->setWebAudioExporter([&sawCancel](const WebAudioExport&, const ExportProgress& progress) {
        // The limit keeps the export from running for ever if no cancel comes. It must stay longer
        // than the ten seconds the test waits below, so that an exporter stopped by the clock
        // shows up as a window that failed to close in time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (progress(0.5) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel = true;
        // Reports the stop as a cancellation, which must not bring up an error box; the last check
        // looks for that.
        throw ExportCancelled();
    });
    w.form->findChild<QAction*>(QStringLiteral("exportWebAudioAction"))->trigger();
    auto* progress = w.form->findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
    ASSERT_NE(progress, nullptr);
    // The request has to arrive while the modal dialog is really on screen, as that is the
    // situation being tested.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));

    clickTheCloseBox(*w.form);
    // The wait runs the event loop, in which the close request arrives and the export's end is
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }, 10000));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(w.dialogs.errors.isEmpty()) << w.dialogs.errors.join(' ').toStdString();
}

} // namespace

} // namespace tunewick
