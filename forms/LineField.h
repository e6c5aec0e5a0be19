#pragma once

#include <QByteArray>
#include <QString>

class QLineEdit;

namespace tunewick {

// A folder field: one line of text.
//
// Text pasted, dropped, typed or set into the field keeps only what comes before its first CR,
// LF or NUL; a break there would shift every later preference line.
class LineField {
public:
    // Once, before any other use; edit outlives the field.
    void attach(QLineEdit* edit);

    void fill(const QByteArray& bytes);
    QByteArray bytes() const;

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace tunewick
