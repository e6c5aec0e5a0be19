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

void whenModal(std::function<void(QWidget*)> act)
{
    // A modal window is visible at once but active only when the window system's activation
    // arrives: until then nothing in it has the focus, which a loaded machine lets a timer see.
    // A window that never becomes active is closed, so the test fails instead of hanging.
    constexpr int kActivationMs = 30000;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), deadline = QDeadlineTimer(kActivationMs)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        const bool active = modal->isActiveWindow();
        if (!active && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (active) {
            act(modal);
        } else {
            ADD_FAILURE() << "the modal window " << modal->objectName().toStdString() << " never became active";
            modal->close();
        }
    });
    timer->start(10);
}

} // namespace tunewick
