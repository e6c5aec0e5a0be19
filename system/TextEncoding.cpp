/*
 * Translates between bytes of unknown encoding and Qt's strings in two ways. toUi reads
 * well-formed UTF-8 as such and any other byte as Windows-1252, for display, and loses which of
 * the two it was; carryPath marks such bytes with lone surrogates instead, and pathBytes turns
 * them back. Both decode through utf8At, so they agree on what counts as UTF-8. pathFromDialog
 * goes from a shown path to a stored one by comparing it with what the folders on disk hold.
 */
#include "system/TextEncoding.h"

#include <QFile>

#include <array>
#include <dirent.h>
#include <sys/stat.h>

namespace tunewick {

namespace {

// 0x80 to 0x9F in Windows-1252; its five unassigned bytes keep their C1 code points, as Windows
// maps them.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The length of the well-formed UTF-8 sequence at i and its code point, or 0.
int utf8At(const QByteArray& bytes, qsizetype i, char32_t& code)
{
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms, F5 and up only values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0, below
    // the 0x800 that three bytes need.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString toUi(const QByteArray& bytes, QList<qsizetype>& starts)
{
    QString text;
    text.reserve(bytes.size());
    starts.clear();
    starts.reserve(bytes.size() + 1);
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t code = lead;
        int length = 1;
        if (lead >= 0x80) {
            length = utf8At(bytes, i, code);
            if (length == 0) {
                length = 1;
                // 0x80 becomes U+20AC; from 0xA0 up Windows-1252 and Unicode agree, so 0xE9 stays
                // U+00E9.
                code = lead < 0xA0 ? kWindows1252High[lead - 0x80] : lead;
            }
        }
        const qsizetype before = text.size();
        text += QString::fromUcs4(&code, 1);
        // A character above U+FFFF takes two units, and both point at its first byte.
        for (qsizetype unit = before; unit < text.size(); ++unit)
            starts.append(i);
        i += length;
    }
    starts.append(bytes.size());
    return text;
}

QString carryPath(const QByteArray& bytes)
{
    QString carried;
    carried.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t code = lead;
        const int length = lead < 0x80 ? 1 : utf8At(bytes, i, code);
        if (length == 0) {
            // 0xE9 travels as U+DCE9. No real character can collide with it, because utf8At
            // refuses surrogates.
            carried += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        carried += QString::fromUcs4(&code, 1);
        i += length;
    }
    return carried;
}

QByteArray pathBytes(const QString& carried)
{
    QByteArray bytes;
    bytes.reserve(carried.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < carried.size(); ++i) {
        const char16_t unit = carried[i].unicode();
        // A low surrogate after a high one is half of a pair, as in U+1F480 (D83D DC80), not a
        // carried byte.
        const bool escaped = unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !carried[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        // Text between carried bytes is converted in whole runs, so surrogate pairs stay together
        // for toUtf8.
        bytes += carried.mid(from, i - from).toUtf8();
        bytes += char(unit - 0xDC00);
        from = i + 1;
    }
    return bytes + carried.mid(from).toUtf8();
}

FilePath pathFromDialog(const QString& path)
{
    const QStringList parts = path.split(u'/');
    QByteArray resolved;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        QByteArray part = pathBytes(parts[p]);
        // An absolute path splits into an empty first part, so resolved is still empty at the
        // second part and the root is searched.
        const QByteArray folder = p == 0 ? QByteArray(".") : resolved.isEmpty() ? QByteArray("/") : resolved;
        struct stat status {};
        const bool asTyped = part.isEmpty() || ::lstat((folder + '/' + part).constData(), &status) == 0;
        if (!asTyped) {
            // The one entry that reads as shown, whichever way the dialog or we decoded it.
            QByteArrayList matches;
            if (DIR* listing = ::opendir(folder.constData())) {
                while (const dirent* entry = ::readdir(listing)) {
                    const QByteArray name(entry->d_name);
                    if (QFile::decodeName(name) == parts[p] || toUi(name) == parts[p])
                        matches << name;
                }
                ::closedir(listing);
            }
            // With no match, as for a file yet to be saved, or several, the part stays as typed.
            if (matches.size() == 1)
                part = matches.constFirst();
        }
        resolved += (p == 0 ? QByteArray() : QByteArray("/")) + part;
    }
    return FilePath(resolved);
}

QString toUi(const QByteArray& bytes)
{
    QList<qsizetype> starts;
    return toUi(bytes, starts);
}

QString errorText(const std::exception& error)
{
    return toUi(error.what());
}

} // namespace tunewick
