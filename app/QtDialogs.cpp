#include "QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

void QtDialogs::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
