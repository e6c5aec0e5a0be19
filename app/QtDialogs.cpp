#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>
#include <QMimeDatabase>

namespace tunewick {

namespace {

// Icons and type names from the file's name alone. Qt's own provider reads a file to
// guess its type (QMimeDatabase::mimeTypeForFile by content), also on the window's thread,
// and a device such as the kernel's message file never answers.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimeTypes;
};

} // namespace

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
    NameOnlyIconProvider icons;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog everywhere, so it is the one that reads no file's content.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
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
