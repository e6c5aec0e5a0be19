#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// A fresh folder made the current one for the life of the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    QByteArray path() const;
    QByteArray file(const char* name) const { return path() + '/' + name; }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

void writeBytes(const QByteArray& path, const QByteArray& bytes);
QByteArray readBytes(const QByteArray& path);
bool runningAsRoot();
