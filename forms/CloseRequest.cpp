/*
 * Looks up two X11 atoms once, then filters the application's native events and turns a matching
 * client message into a queued close(). Without an X11 connection or either atom, no filter is
 * installed.
 */
#include "forms/CloseRequest.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tunewick {

namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only, so an unknown name gives XCB_ATOM_NONE instead of
    // creating it.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
    return atom;
}

} // namespace

CloseRequestWatch::CloseRequestWatch(QWidget& window) : m_window(&window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_protocols = atomNamed(x11->connection(), "WM_PROTOCOLS");
    m_deleteWindow = atomNamed(x11->connection(), "WM_DELETE_WINDOW");
    if (m_protocols != XCB_ATOM_NONE && m_deleteWindow != XCB_ATOM_NONE)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch()
{
    // The application may already be gone; removing a filter that was never installed does
    // nothing.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xA1 & 0x7F is 0x21, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // Other WM_PROTOCOLS messages, such as pings, and other windows' requests go on to Qt.
    if (client->type != m_protocols || client->data.data32[0] != m_deleteWindow
        || client->window != xcb_window_t(m_window->winId()))
        return false;
    // Queued, so close handlers run after this filter has returned.
    QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    // Qt must not handle the request too.
    return true;
}

} // namespace tunewick
