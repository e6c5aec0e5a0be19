#pragma once

#include <QByteArray>
#include <QString>

namespace tunewick {

// The core keeps bytes; widgets keep Unicode. These are the only crossings, through the
// locale's 8-bit encoding.
inline QString toUi(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes);
}

inline QByteArray fromUi(const QString& text)
{
    return text.toLocal8Bit();
}

} // namespace tunewick
