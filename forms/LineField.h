#pragma once

#include <QByteArray>
#include <QString>

class QLineEdit;

namespace tunewick {

// A folder field: one line of text, and the bytes it was last filled with.
//
// Text pasted, dropped, typed or set into the field keeps only what comes before its first CR,
// LF or NUL; a break there would shift every later preference line. While the text is as the
// fill left it, the field gives back the bytes it was filled with, so a folder stored in another
// encoding survives a save untouched; anything the user changed is taken as UTF-8.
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
};

} // namespace tunewick
