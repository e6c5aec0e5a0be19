#include "Placement.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>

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

void placeNow(QWidget* window, double down)
{
    const QRect area = window->screen()->availableGeometry();
    const QMargins margins = frameMargins(window);
    const QSize frame = window->size().grownBy(margins);
    const QPoint place(area.x() + (area.width() - frame.width()) / 2,
                       area.y() + static_cast<int>(std::lround((area.height() - frame.height()) * down)));
    // Before the window exists a position is the frame's; after, until the window manager
    // has framed it, the window's own.
    const bool framed = window->frameGeometry() != window->geometry();
    if (framed || !window->testAttribute(Qt::WA_WState_Created))
        window->move(place);
    else
        window->move(place + QPoint(margins.left(), margins.top()));
}

// Watches a window until it has a frame, places it once more and goes.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* window, double down) : QObject(window), m_window(window), m_down(down)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::Show:
            if (m_window->frameGeometry() != m_window->geometry()) {
                // Moving sends a move event at once: stop watching first.
                m_window->removeEventFilter(this);
                deleteLater();
                placeNow(m_window, m_down);
            }
            break;
        case QEvent::Hide:
            m_window->removeEventFilter(this);
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_window;
    double m_down;
};

} // namespace

void placeOnScreen(QWidget* window, double down)
{
    placeNow(window, down);
    if (window->frameGeometry() == window->geometry())
        new FrameWatcher(window, down);
}

} // namespace tunewick
