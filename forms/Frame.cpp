#include "forms/Frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tunewick {

namespace {

// The Motif window manager hints: flags, functions, decorations, input mode, status.
enum : std::uint32_t {
    kHasFunctions = 1,
    kHasDecorations = 2,
    kResize = 2,
    kMove = 4,
    kClose = 32,
    kBorder = 2,
    kResizeHandles = 4,
    kTitle = 8,
    kMenu = 16,
};

std::array<std::uint32_t, 5> hintsOf(Frame frame)
{
    switch (frame) {
    case Frame::MenuAndClose:
        return {kHasFunctions | kHasDecorations, kMove | kClose, kBorder | kTitle | kMenu, 0, 0};
    case Frame::TitleOnly:
        break;
    }
    return {kHasFunctions | kHasDecorations, kMove | kResize, kBorder | kResizeHandles | kTitle, 0, 0};
}

void writeHints(QWidget& window, Frame frame)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kName)), kName), nullptr);
    if (reply == nullptr)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
    const std::array<std::uint32_t, 5> hints = hintsOf(frame);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom, atom, 32,
                        std::uint32_t(hints.size()), hints.data());
    xcb_flush(connection);
}

// Qt writes its own hints as it makes the native window and when the flags change; a show
// comes after both, before the window is mapped.
class FrameKeeper : public QObject {
public:
    FrameKeeper(QWidget& window, Frame frame) : QObject(&window), m_frame(frame) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            writeHints(*static_cast<QWidget*>(watched), m_frame);
        return QObject::eventFilter(watched, event);
    }

private:
    Frame m_frame;
};

} // namespace

void keepFrame(QWidget& window, Frame frame)
{
    new FrameKeeper(window, frame);
    if (window.isVisible())
        writeHints(window, frame);
}

} // namespace tunewick
