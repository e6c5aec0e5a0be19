#pragma once

#include <QByteArray>
#include <QString>

namespace tunewick {

// The core keeps bytes; widgets keep Unicode. Text crosses as UTF-8, which is also what Qt 6
// takes as the 8-bit encoding on Linux whatever the locale (C and POSIX included): bytes that
// are not UTF-8 show as U+FFFD, so a field keeps the bytes it was filled with (LineField.h).
inline QString toUi(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

inline QByteArray fromUi(const QString& text)
{
    return text.toUtf8();
}

} // namespace tunewick
