#include "QtDialogs.h"

#include "Placement.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace tunewick {

namespace {

// A message box that shows its text as written, wraps it at half the screen's width and
// sits in the middle of the screen, not over the window it belongs to.
class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons, QApplication::activeWindow())
    {
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Qt sizes the box here, for a line of its own choosing, and puts it over its parent.
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        wrapAtHalfTheScreen();
        placeOnScreen(this);
    }

private:
    void wrapAtHalfTheScreen()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        const int half = screen()->availableGeometry().width() / 2;
        label->setWordWrap(false);
        const int oneLine = label->sizeHint().width();
        label->setWordWrap(true);
        // A word longer than the line widens it: there is no break inside a word.
        label->setMinimumWidth(std::max(std::min(oneLine, half), label->minimumSizeHint().width()));
        layout()->activate();
        const int width = layout()->totalMinimumSize().width();
        setFixedSize(width,
                     layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalMinimumSize().height());
    }
};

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

// Places a dialog once it has its size, as it is shown.
class PlaceWhenShown : public QObject {
public:
    PlaceWhenShown(QWidget* dialog, double down) : QObject(dialog), m_down(down) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            watched->removeEventFilter(this);
            placeOnScreen(static_cast<QWidget*>(watched), m_down);
        }
        return false;
    }

private:
    double m_down;
};

} // namespace

void QtDialogs::showError(const QString& message)
{
    MessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::confirm(const QString& question)
{
    MessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close box answer No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::warn(const QString& text)
{
    MessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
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
    new PlaceWhenShown(&dialog, 1.0 / 3);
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
