#include "Widgets.h"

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
        // Active too: until the window system activates it, keys and focus are not yet its.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal->isVisible() && modal->isActiveWindow()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window showed";
        }
    });
    timer->start(10);
}

} // namespace tunewick
