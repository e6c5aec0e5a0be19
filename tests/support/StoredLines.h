#pragma once

#include <QByteArray>
#include <QString>

namespace tunewick {

// A preference file as a save leaves it: Include on, an on-line folder, Local chosen, a local
// folder, Embed.
inline const QByteArray kStored = "\r\n1\r\nhttp://old.example/\r\n0\r\nC:\\old\\\r\n2\r\n";

// The text of the Error a save into path raises, and the same as a message box shows it.
inline QString cannotCreateFile(const QByteArray& path)
{
    return "Cannot create file " + QString::fromLocal8Bit(path);
}
inline QString shownCannotCreateFile(const QByteArray& path)
{
    return cannotCreateFile(path) + '.';
}

} // namespace tunewick
