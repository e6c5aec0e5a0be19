#pragma once

#include <QPlainTextEdit>

namespace tunewick {

// The snippet box. Whatever leaves it, by Copy to Clipboard, Ctrl+C, the context menu or a
// drag, is its characters as plain text and nothing else.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

} // namespace tunewick
