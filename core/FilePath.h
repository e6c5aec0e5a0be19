#pragma once

#include <QByteArray>

#include <utility>

namespace tunewick {

// A file's path as the system's bytes, which need not be UTF-8: the one form a path has from
// where it comes in (a dialog, the command line, a drop) to the call that reads or writes it.
// Text for the user, and the strings Qt's dialogs and parser speak, are made from it at the
// edge (system/TextEncoding.h), never in between.
class FilePath {
public:
    FilePath() = default;
    explicit FilePath(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray& bytes() const { return m_bytes; }
    // For the system's calls, which take the bytes as they are.
    const char* c_str() const { return m_bytes.constData(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // The last part: what follows the last slash.
    QByteArray fileName() const { return m_bytes.mid(m_bytes.lastIndexOf('/') + 1); }
    // This path with more bytes at its end: a name's extension, a companion's suffix.
    FilePath operator+(const QByteArray& tail) const { return FilePath(m_bytes + tail); }

    friend bool operator==(const FilePath&, const FilePath&) = default;

private:
    QByteArray m_bytes;
};

} // namespace tunewick
