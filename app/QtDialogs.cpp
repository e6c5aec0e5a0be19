#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tunewick {

void QtDialogs::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok, QApplication::activeWindow());
    // A file name such as <b>loud.mid is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtDialogs::confirm(const QString& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close box answer No.
    box.setEscapeButton(QMessageBox::No);
    // A file name such as <b>loud.mid is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // A file name such as <b>loud.mid is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<QString> QtDialogs::chooseSoundFile()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // No existence check: a typed name of a missing file is taken, and fails to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = {QStringLiteral("Midi (.mid) (*.mid)"), QStringLiteral("Wave (.wav) (*.wav)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("mid"));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!m_lastFilter.isEmpty())
        dialog.selectNameFilter(m_lastFilter);
    if (!m_lastSoundFile.isEmpty())
        dialog.selectFile(m_lastSoundFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastSoundFile = dialog.selectedFiles().constFirst();
    // With the patterns hidden, the dialog names the filter by its description alone.
    const QString selected = dialog.selectedNameFilter();
    for (const QString& filter : filters)
        if (filter == selected || filter.startsWith(selected + QStringLiteral(" (")))
            m_lastFilter = filter;
    return m_lastSoundFile;
}

} // namespace tunewick
