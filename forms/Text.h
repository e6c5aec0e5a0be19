#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tunewick {

// The core keeps bytes; widgets keep Unicode. Bytes cross as UTF-8 where they are UTF-8, and
// every other byte as its Windows-1252 character (0xE9 is é), the code page such files were
// written in: no stored byte ever shows as U+FFFD. Unicode goes back as UTF-8; a field gives back
// the bytes it was filled with where the user did not change it (LineField.h).
QString toUi(const QByteArray& bytes);

// As toUi; starts receives, for each UTF-16 unit of the result and one past its end, the offset
// in bytes of the character it belongs to.
QString toUi(const QByteArray& bytes, QList<qsizetype>& starts);

inline QByteArray fromUi(const QString& text)
{
    return text.toUtf8();
}

} // namespace tunewick
