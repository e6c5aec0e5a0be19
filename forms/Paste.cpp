/*
 * Takes the paste key from a line edit and inserts text chosen by the same function that other
 * fields can call for their pastes and drops. An event filter owned by the edit sees the key press
 * first, so the edit's own paste never runs for it.
 */
#include "forms/Paste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace tunewick {

namespace {

class PasteGuard : public QObject {
public:
    explicit PasteGuard(QLineEdit& edit) : QObject(&edit), m_edit(edit) { edit.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return QObject::eventFilter(watched, event);
        if (!m_edit.isReadOnly()) {
            const QString text = pastableText(QGuiApplication::clipboard()->mimeData());
            // As Qt's paste: nothing pasted over a selection still takes the selection away.
            if (!text.isEmpty() || m_edit.hasSelectedText())
                m_edit.insert(text);
        }
        // The key is used up even when the edit is read-only or nothing was inserted.
        return true;
    }

private:
    QLineEdit& m_edit;
};

} // namespace

QString pastableText(const QMimeData* data)
{
    if (data == nullptr || !data->hasText())
        return {};
    return data->text();
}

QString pastableMarkup(const QMimeData* data)
{
    // With both text and HTML the text wins; null data also goes this way and gives an empty
    // string.
    if (data == nullptr || data->hasText() || !data->hasHtml())
        return pastableText(data);
    return data->html();
}

void guardPaste(QLineEdit& edit)
{
    new PasteGuard(edit);
}

} // namespace tunewick
