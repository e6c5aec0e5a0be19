#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

namespace tunewick {

// Watches for real modal message boxes, notes what each showed, and answers it.
class ModalCloser : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    // answer: the button to press; NoButton presses Escape instead.
    explicit ModalCloser(QMessageBox::StandardButton answer = QMessageBox::Ok, QObject* parent = nullptr);

    QList<Seen> seen;

private:
    void poll();

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

} // namespace tunewick
