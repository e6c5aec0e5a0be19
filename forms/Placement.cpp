#include "forms/Placement.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace tunewick {

namespace {

// The frame's margins: the window's own once the window manager has reported them, else
// those of another window it has framed, as it frames windows alike; none without one.
QMargins frameMargins(const QWidget* window)
{
    const auto margins = [](const QWidget* w) {
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                        frame.bottom() - client.bottom());
    };
    if (window->frameGeometry() != window->geometry())
        return margins(window);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->frameGeometry() != other->geometry())
            return margins(other);
    return {};
}

// Where the frame's top-left corner belongs for a window of the given size and frame.
QPoint placeFor(const QWidget* window, QSize size, const QMargins& margins, double down)
{
    const QRect area = window->screen()->availableGeometry();
    const QSize frame = size.grownBy(margins);
    return {area.x() + (area.width() - frame.width()) / 2,
            area.y() + static_cast<int>(std::lround((area.height() - frame.height()) * down))};
}

// Puts the window's own top-left corner at the point, whatever Qt takes for its frame now.
void moveClientTo(QWidget* window, QPoint client)
{
    // The window's own position: one set before it existed counted the frame, and Qt
    // keeps counting it so for a widget's moves.
    if (QWindow* handle = window->windowHandle())
        handle->setPosition(client);
    else
        window->move(client);
}

void placeNow(QWidget* window, double down)
{
    const QMargins margins = frameMargins(window);
    const QPoint place = placeFor(window, window->size(), margins, down);
    // Before the window exists a position is the frame's; after, the window's own.
    if (!window->testAttribute(Qt::WA_WState_Created))
        window->move(place);
    else
        moveClientTo(window, place + QPoint(margins.left(), margins.top()));
}

// Watches a window until the window manager has framed it, places it again by its true
// frame and goes once the window system reports it there. Qt learns of the frame only
// with a move or resize reported after the frame is up: a move made before the window is
// mapped can be reported first, and if the frame then comes without a move Qt keeps a
// frame of none. On the way Qt may also report a frame half made, or the size the window
// was made with before the one it was given.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, double down) : QObject(window), m_window(window), m_size(window->size()), m_down(down)
    {
        window->installEventFilter(this);
    }

    // Only what the window system reports, not Qt's own record, shows the window settled.
    void check(bool reported)
    {
        const QWindow* handle = m_window->windowHandle();
        if (m_moving || !handle || !m_window->isVisible() || m_window->size() != m_size)
            return;
        // Asked of the window system, not Qt's record of it. Until the window manager
        // names the frame, Qt measures it from the window tree, and a frame still being
        // made measures less than the window.
        const QMargins margins = handle->frameMargins();
        if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
            return;
        const QPoint client = placeFor(m_window, m_size, margins, m_down) + QPoint(margins.left(), margins.top());
        const QRect frame = m_window->frameGeometry();
        const bool frameKnown = frame == m_window->geometry().marginsAdded(margins);
        const bool settled = frameKnown && m_window->geometry().topLeft() == client;
        if (settled && !reported)
            return;
        if (m_moves >= maxMoves || settled) {
            // A window manager that will not have it there is not asked forever.
            stop();
            return;
        }
        ++m_moves;
        // A move sends a move event at once; what counts is the one the window system sends.
        m_moving = true;
        if (m_window->geometry().topLeft() != client)
            moveClientTo(m_window, client);
        else
            // In place, but Qt has the frame wrong: a move and back makes it ask again.
            moveClientTo(m_window, client + QPoint(0, 1));
        m_moving = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The size it is shown with, not one the window system reports on the way.
            if (!event->spontaneous())
                m_size = m_window->size();
            check(event->spontaneous());
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            check(true);
            break;
        case QEvent::Hide:
            stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void stop()
    {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    static constexpr int maxMoves = 6;
    QWidget* m_window;
    QSize m_size;
    double m_down;
    int m_moves = 0;
    bool m_moving = false;
};

} // namespace

void placeOnScreen(QWidget* window, double down)
{
    placeNow(window, down);
    // Also when framed already: Qt's record of the frame may be stale.
    (new FrameWatcher(window, down))->check(false);
}

} // namespace tunewick
