#include "forms/SnippetEdit.h"

#include "forms/Paste.h"

#include <QMimeData>

namespace tunewick {

QMimeData* SnippetEdit::createMimeDataFromSelection() const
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

bool SnippetEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return !pastableMarkup(source).isEmpty();
}

void SnippetEdit::insertFromMimeData(const QMimeData* source)
{
    const QString text = pastableMarkup(source);
    if (!text.isEmpty())
        insertPlainText(text);
}

void replaceSnippetText(QPlainTextEdit& snippetEdit, const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // No step for a recompose that changes nothing, so Undo never seems to do nothing.
    if (snippetEdit.toPlainText() == shown)
        return;
    QTextCursor cursor(snippetEdit.document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    snippetEdit.setTextCursor(cursor);
}

SnippetEditBlock::SnippetEditBlock(QPlainTextEdit& snippetEdit) : m_cursor(snippetEdit.document())
{
    m_cursor.beginEditBlock();
}

SnippetEditBlock::~SnippetEditBlock()
{
    m_cursor.endEditBlock();
}

} // namespace tunewick
