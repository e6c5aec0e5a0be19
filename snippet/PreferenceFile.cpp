#include "PreferenceFile.h"

#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tunewick {

namespace {

// Like a read-only attribute: a file with no write bit is not replaced, even by root.
bool isWriteProtected(const QFileInfo& info)
{
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isFile() && (!info.isWritable() || !(info.permissions() & anyWrite));
}

} // namespace

QByteArray readPreferenceFile(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open file " + path);
    if (file.size() > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    // QFile allocates whatever is asked for, so ask for what the file holds. The byte beyond
    // catches a file that grew past the capacity since its size was taken.
    QByteArray bytes = file.read(file.size() + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error("Stream read error");
    if (bytes.size() > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    return bytes;
}

void writePreferenceFile(const QByteArray& path, const QByteArray& bytes)
{
    const QFileInfo info(QFile::decodeName(path));
    const bool notAFile = info.exists() && !info.isFile();
    QSaveFile file(info.filePath());
    // Unbuffered: Qt 6.4's commit() replaces the old file even when flushing its buffer fell
    // short, so the short write has to be seen here, before commit.
    if (notAFile || isWriteProtected(info) || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error("Cannot create file " + path);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error("Stream write error");
}

} // namespace tunewick
