#pragma once

#include "core/FilePath.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

namespace tunewick {

// The core keeps bytes; widgets keep Unicode. Bytes cross as UTF-8 where they are UTF-8, and
// every other byte as its Windows-1252 character (0xE9 is é), the code page such files were
// written in: no stored byte ever shows as U+FFFD. Unicode goes back as UTF-8; a field gives back
// the bytes it was filled with where the user did not change it (LineField.h).
QString toUi(const QByteArray& bytes);

// As toUi; starts receives, for each UTF-16 unit of the result and one past its end, the offset
// in bytes of the character it belongs to.
QString toUi(const QByteArray& bytes, QList<qsizetype>& starts);

// A path as the user reads it.
inline QString toUi(const FilePath& path)
{
    return toUi(path.bytes());
}

inline QByteArray fromUi(const QString& text)
{
    return text.toUtf8();
}

// What a failure tells the user (Error's what() is the exact text, paths as the system's
// bytes), read as toUi reads bytes: the one way an error becomes text, in the window and on the
// command line alike.
QString errorText(const std::exception& error);

// A path of the system's bytes carried in a QString that gives them back whole: a byte that is
// not part of UTF-8 travels as the lone surrogate U+DC80 to U+DCFF. Only for paths on their way
// to an open call; users are shown toUi of the bytes.
QString carryPath(const QByteArray& bytes);
QByteArray pathBytes(const QString& carried);

// The path that came carried (the command line's arguments, a dropped address).
inline FilePath carriedPath(const QString& carried)
{
    return FilePath(pathBytes(carried));
}

// A path that Qt's file dialog gives, where a name that is not UTF-8 reads as U+FFFD (Qt's
// decoding) or as Windows-1252 (ours, in a name we proposed): each part that does not exist as
// written is taken as the bytes of the one entry of its folder that reads the same.
FilePath pathFromDialog(const QString& path);

} // namespace tunewick
