#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QLineEdit;

namespace tunewick {

// A folder field: one line of text, and the bytes it was last filled with.
//
// Text pasted, dropped, typed or set into the field keeps only what comes before its first CR,
// LF or NUL; a break there would shift every later preference line. The longest beginning and
// end of the text that are still as the fill left them give back the bytes they were filled
// with, so a folder stored in another encoding keeps them; only the part the user changed
// between them is taken as UTF-8.
class LineField {
public:
    // Once, before any other use; edit outlives the field.
    void attach(QLineEdit* edit);

    void fill(const QByteArray& bytes);
    QByteArray bytes() const;

private:
    QLineEdit* m_edit = nullptr;
    QByteArray m_filled;
    QString m_shown;
    // Where each UTF-16 unit of m_shown begins in m_filled, and its end.
    QList<qsizetype> m_starts{0};
};

} // namespace tunewick
