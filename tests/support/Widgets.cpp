#include "tests/support/Widgets.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tunewick {

QWidget* clickAt(QWidget* window, QPoint point)
{
    QWidget* target = window->childAt(point);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, point));
    return target;
}

void whenModal(std::function<void(QWidget*)> act, int deadlineMs)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QDeadlineTimer deadline(deadlineMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act = std::move(act)] {
        // Active too: a modal window is visible at once but active only when the window
        // system's activation arrives, and until then nothing in it has the focus.
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal->isVisible();
        if (shown && modal->isActiveWindow()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << (shown ? "the modal window never became active" : "no modal window showed");
            // Closed, so the test fails instead of sitting in its loop.
            if (shown)
                modal->close();
        }
    });
    timer->start(10);
}

} // namespace tunewick
