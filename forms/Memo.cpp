#include "Memo.h"

#include <QMimeData>
#include <QTextCursor>

namespace tunewick {

QMimeData* TMemo::createMimeDataFromSelection() const
{
    // The cursor's text is the characters as typed: the document's plain-text export would
    // turn a no-break space into a space and a line separator into a line feed. Only the
    // breaks between lines become the platform's line feed.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace tunewick
