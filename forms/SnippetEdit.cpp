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
    return !pastableText(source).isEmpty();
}

void SnippetEdit::insertFromMimeData(const QMimeData* source)
{
    const QString text = pastableText(source);
    if (!text.isEmpty())
        insertPlainText(text);
}

void replaceMemoText(QPlainTextEdit& memo, const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // No step for a recompose that changes nothing, so Undo never seems to do nothing.
    if (memo.toPlainText() == shown)
        return;
    QTextCursor cursor(memo.document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::Start);
    memo.setTextCursor(cursor);
}

MemoEditBlock::MemoEditBlock(QPlainTextEdit& memo) : m_cursor(memo.document())
{
    m_cursor.beginEditBlock();
}

MemoEditBlock::~MemoEditBlock()
{
    m_cursor.endEditBlock();
}

} // namespace tunewick
