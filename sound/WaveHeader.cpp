/*
 * Walks the RIFF chunks to the format chunk and checks its channel count and sample rate. A header
 * that is cut short or is no wave gives the empty answer. The device is left wherever reading
 * stopped, so a caller that goes on to use it must seek.
 */
#include "WaveHeader.h"

#include <QIODevice>
#include <QtEndian>

namespace tunewick {

QString waveHeaderProblem(QIODevice& file)
{
    constexpr quint32 kLowestRate = 1000; // below any rate sound is recorded at
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return {};
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return {};
        if (chunk.startsWith("fmt ")) {
            // Two bytes of format tag, two of channel count, then four of sample rate.
            const QByteArray format = file.read(8);
            if (format.size() < 8)
                return {};
            if (qFromLittleEndian<quint16>(format.constData() + 2) == 0)
                return QStringLiteral("Wave file has no channels");
            const quint32 rate = qFromLittleEndian<quint32>(format.constData() + 4);
            if (rate > 0 && rate < kLowestRate)
                return QStringLiteral("Wave file sample rate of %1 Hz is too low").arg(rate);
            return {};
        }
        // Held in 64 bits so that adding the pad byte of an odd-sized chunk cannot wrap.
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (!file.seek(file.pos() + size + (size & 1)))
            return {};
    }
}

} // namespace tunewick
