// The frames a window manager draws around the two windows, read back from a real X11 display
// under a window manager (tests/wm.sh runs these): the hints they are given, and that the modal
// about window is never left minimised while the main window stays up, dead to clicks.
#include "app/Application.h"
#include "forms/AboutWindow.h"
#include "forms/MainWindow.h"

#include "tests/support/TempFolder.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace tunewick {

namespace {

int argc = 1;
char programName[] = "window_frame_tests";
char* argv[] = {programName, nullptr};

xcb_connection_t* connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atomNamed(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
    return atom;
}

// A property of 32-bit values, as the window manager reads it.
std::vector<std::uint32_t> property(const QWidget& window, const char* name)
{
    const xcb_atom_t atom = atomNamed(name);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, xcb_window_t(window.winId()), atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    std::vector<std::uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
    return values;
}

constexpr std::uint32_t kIconic = 3;
constexpr std::uint32_t kNormal = 1;

std::uint32_t wmState(const QWidget& window)
{
    const std::vector<std::uint32_t> state = property(window, "WM_STATE");
    return state.empty() ? 0 : state.front();
}

// What a window manager's minimise button or a pager asks for (ICCCM 4.1.4).
void askToMinimise(const QWidget& window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atomNamed("WM_CHANGE_STATE");
    event.data.data32[0] = kIconic;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
    xcb_send_event(connection(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
}

// A taskbar's click on the window: the window manager raises it and brings it back.
void askToActivate(const QWidget& window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atomNamed("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
    xcb_send_event(connection(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection());
}

class WindowFrame : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X11 display under a window manager (run under tests/wm.sh)";
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // As "?" shows it, without the nested loop.
        about.setWindowModality(Qt::ApplicationModal);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    }

    TempFolder folder;
    Application application{argc, argv};
    MainWindow& main = application.mainWindow();
    AboutWindow& about = application.aboutWindow();
};

// Flags (functions and decorations), functions, decorations, input mode, status.
TEST_F(WindowFrame, TheHintsGiveTheMainWindowItsMenuAndCloseBoxAndTheAboutWindowATitleBarOnly)
{
    EXPECT_EQ(property(main, "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{0x3, 0x24, 0x1a, 0, 0}))
        << "move and close; border, title and menu";
    EXPECT_EQ(property(about, "_MOTIF_WM_HINTS"), (std::vector<std::uint32_t>{0x3, 0x6, 0xe, 0, 0}))
        << "move and resize; border, resize handles and title";
    EXPECT_EQ(property(about, "WM_TRANSIENT_FOR"), (std::vector<std::uint32_t>{std::uint32_t(main.winId())}));
}

TEST_F(WindowFrame, AMinimisedAboutWindowNeverLeavesTheMainWindowUpAndDead)
{
    ASSERT_EQ(wmState(main), kNormal);
    askToMinimise(about);
    // Settled: both minimised, or the about window back; never it alone.
    const auto settled = [&] {
        const std::uint32_t a = wmState(about);
        const std::uint32_t m = wmState(main);
        return (a == kIconic && m == kIconic) || (a == kNormal && m == kNormal && about.isVisible());
    };
    QTest::qWait(300);
    EXPECT_TRUE(QTest::qWaitFor(settled, 5000)) << "about " << wmState(about) << ", main " << wmState(main);
    askToActivate(main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wmState(main) == kNormal && wmState(about) == kNormal; }, 5000))
        << "about " << wmState(about) << ", main " << wmState(main);
}

} // namespace

} // namespace tunewick
