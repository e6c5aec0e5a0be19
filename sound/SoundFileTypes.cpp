/*
 * Recognises MIDI data by its first bytes, bare or wrapped in RIFF, and unwraps it by walking the
 * chunks until one is named data.
 */
#include "sound/SoundFileTypes.h"

#include <QFile>
#include <QLocale>
#include <QtEndian>

namespace tunewick {

QStringList soundFileExtensions()
{
    return {QStringLiteral("mid"), QStringLiteral("midi"), QStringLiteral("kar"), QStringLiteral("rmi"),
            QStringLiteral("wav"), QStringLiteral("ogg"),  QStringLiteral("oga"), QStringLiteral("opus"),
            QStringLiteral("mp3"), QStringLiteral("flac")};
}

bool isMidiHeader(const QByteArray& start)
{
    return start.startsWith("MThd") || (start.startsWith("RIFF") && start.mid(8, 4) == "RMID");
}

QByteArray standardMidiFileOf(const QByteArray& file)
{
    if (!file.startsWith("RIFF"))
        return file;
    // Chunks follow the 12-byte RIFF header, each with a 4-byte name and a 4-byte little-endian
    // size. A size that runs past the end of the file is cut to the bytes there are.
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const qint64 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        if (file.mid(at, 4) == "data")
            return file.mid(at + 8, qsizetype(std::min<qint64>(size, file.size() - at - 8)));
        // Chunks are padded to an even length: one of 5 bytes at 12 puts the next at 12 + 8 + 6 =
        // 26.
        at += 8 + qsizetype(size + (size & 1));
    }
    return {};
}

QString midiTooLargeText(const QByteArray& path, qint64 size)
{
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 is too large for a MIDI file: %2 bytes, where Tunewick reads at most %3 MiB (%4 bytes)")
        .arg(QFile::decodeName(path), english.toString(size))
        .arg(kMaxMidiBytes >> 20)
        .arg(english.toString(kMaxMidiBytes));
}

} // namespace tunewick
