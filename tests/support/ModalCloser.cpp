/*
 * Polls from a timer, because a modal box blocks the code that opened it while its event loop
 * still delivers timeouts. A box is recorded first and answered second, since the answer closes
 * it.
 */
#include "tests/support/ModalCloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tunewick {

ModalCloser::ModalCloser(QMessageBox::StandardButton answer, QObject* parent) : QObject(parent), m_answer(answer)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalCloser::poll);
    m_timer.start(10);
}

void ModalCloser::poll()
{
    // Other modal widgets give null here and are left open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    if (box->defaultButton())
        defaultButton = box->standardButton(box->defaultButton());
    seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), defaultButton});
    if (m_answer == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        box->button(m_answer)->click();
}

} // namespace tunewick
