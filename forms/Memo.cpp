#include "Memo.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace tunewick {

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
