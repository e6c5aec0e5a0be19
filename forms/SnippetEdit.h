#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>

namespace tunewick {

// The snippet box. Whatever leaves it, by Copy to Clipboard, Ctrl+C, the context menu or a
// drag, is its characters as plain text and nothing else; whatever comes in by a paste or a
// drop is plain text too, and only what pastableMarkup (Paste.h) lets through.
class SnippetEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

// Puts text into snippetEdit as one undoable step, so Undo brings back the hand edit it replaced;
// the caret goes to the start, as after a fresh fill.
void replaceSnippetText(QPlainTextEdit& snippetEdit, const QString& text);

// Makes the changes to snippetEdit while it lives one undoable step: an action whose steps
// recompose several times is undone at once.
class SnippetEditBlock {
public:
    explicit SnippetEditBlock(QPlainTextEdit& snippetEdit);
    ~SnippetEditBlock();
    SnippetEditBlock(const SnippetEditBlock&) = delete;
    SnippetEditBlock& operator=(const SnippetEditBlock&) = delete;

private:
    QTextCursor m_cursor;
};

} // namespace tunewick
