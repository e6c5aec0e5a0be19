#include "forms/Drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tunewick {

FilePath droppedSoundFile(const QMimeData& data)
{
    // The address's own bytes: a name that is not UTF-8 stays percent-encoded in it.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            return FilePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return {};
}

SoundFileDrop::SoundFileDrop(QWidget& window, const QList<QWidget*>& textFields, std::function<bool()> canOpen,
                             std::function<void(const FilePath&)> open)
    : QObject(&window)
    , m_canOpen(std::move(canOpen))
    , m_open(std::move(open))
{
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    for (QWidget* field : textFields)
        field->installEventFilter(this);
}

bool SoundFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drag = static_cast<QDropEvent*>(event);
    const QMimeData* data = drag->mimeData();
    if (data == nullptr || !data->hasUrls())
        return QObject::eventFilter(watched, event);
    const FilePath file = droppedSoundFile(*data);
    if (file.isEmpty() || !m_canOpen()) {
        drag->ignore();
        return true;
    }
    drag->acceptProposedAction();
    // Opened after the drop has been answered: a warning box must not hold the file manager's
    // drag open.
    if (type == QEvent::Drop)
        QMetaObject::invokeMethod(
            this, [this, file] { m_open(file); }, Qt::QueuedConnection);
    return true;
}

} // namespace tunewick
