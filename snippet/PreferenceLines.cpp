#include "PreferenceLines.h"

#include "Error.h"
#include "Snippet.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

namespace tunewick {

namespace {

constexpr char kBreak[] = "\r\n";
// Lines 0 to 5, each ended by a break, as in the built-in text.
constexpr int kStoredLines = 6;

std::filesystem::path fsPath(const QByteArray& path)
{
    return std::filesystem::path(path.toStdString());
}

// Lone CR and lone LF become CR LF; a CR LF stays one break.
QByteArray normaliseBreaks(const QByteArray& raw)
{
    const qsizetype nul = raw.indexOf('\0');
    const qsizetype end = nul < 0 ? raw.size() : nul;
    QByteArray text;
    text.reserve(end + end / 16);
    for (qsizetype i = 0; i < end; ++i) {
        const char c = raw[i];
        if (c == '\r') {
            text += kBreak;
            if (i + 1 < end && raw[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            text += kBreak;
        } else {
            text += c;
        }
    }
    return text;
}

// Without all six lines every write to the missing ones would vanish, and a save could never
// repair the file. A missing line and an empty one read the same, so nothing reads differently.
void completeStoredLines(QByteArray& text)
{
    for (qsizetype breaks = text.count(kBreak); breaks < kStoredLines; ++breaks)
        text += kBreak;
}

// Start and end offsets of line index, or nothing when the text has no such line.
std::optional<std::pair<qsizetype, qsizetype>> lineSpan(const QByteArray& text, int index)
{
    if (index < 0)
        return std::nullopt;
    qsizetype start = 0;
    for (int line = 0; line < index; ++line) {
        const qsizetype br = text.indexOf(kBreak, start);
        if (br < 0)
            return std::nullopt;
        start = br + 2;
    }
    const qsizetype br = text.indexOf(kBreak, start);
    return std::pair{start, br < 0 ? text.size() : br};
}

// Like a read-only attribute: a file with no write bit is not replaced, even by root.
bool isWriteProtected(const QFileInfo& info)
{
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isFile() && (!info.isWritable() || !(info.permissions() & anyWrite));
}

} // namespace

QByteArray captureStartFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        throw Error("Cannot determine the current folder: " + QByteArray::fromStdString(error.message()));
    return QByteArray::fromStdString(folder.native());
}

QByteArray preferenceFilePath(const QByteArray& startFolder)
{
    return startFolder + '/' + kPreferenceFileName;
}

bool preferenceFileExists(const QByteArray& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(fsPath(path), error);
}

QByteArray PreferenceLines::builtInText()
{
    return QByteArray(kBreak) + "1" + kBreak + kExampleOnlineFolder + kBreak + "1" + kBreak + kExampleLocalFolder
        + kBreak + "1" + kBreak;
}

QByteArray PreferenceLines::readLine(int index) const
{
    const auto span = lineSpan(m_text, index);
    if (!span)
        return {};
    const auto [start, end] = *span;
    return m_text.mid(start, std::min<qsizetype>(end - start, kMaxLineLength));
}

void PreferenceLines::writeLine(int index, const QByteArray& value)
{
    if (const auto span = lineSpan(m_text, index))
        m_text.replace(span->first, span->second - span->first, value);
}

void PreferenceLines::load(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open file " + path);
    if (file.size() > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    // QFile allocates whatever is asked for, so ask for what the file holds. The byte beyond
    // catches a file that grew past the capacity since its size was taken.
    const QByteArray raw = file.read(file.size() + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error("Stream read error");
    if (raw.size() > kPreferenceCapacity)
        throw Error("Text exceeds memo capacity");
    QByteArray text = normaliseBreaks(raw);
    completeStoredLines(text);
    m_text = std::move(text);
}

void PreferenceLines::save(const QByteArray& path) const
{
    const QFileInfo info(QFile::decodeName(path));
    const bool notAFile = info.exists() && !info.isFile();
    QSaveFile file(info.filePath());
    // Unbuffered: Qt 6.4's commit() replaces the old file even when flushing its buffer fell
    // short, so the short write has to be seen here, before commit.
    if (notAFile || isWriteProtected(info) || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error("Cannot create file " + path);
    if (file.write(m_text) != m_text.size() || !file.commit())
        throw Error("Stream write error");
}

StartValues PreferenceLines::loadOrCreate(const QByteArray& startFolder,
                                          const std::function<void(const StartValues&)>& fieldsReady)
{
    const QByteArray path = preferenceFilePath(startFolder);
    if (preferenceFileExists(path)) {
        load(path);
        StartValues values{readLine(1), readLine(2), readLine(3), readLine(4), readLine(5)};
        fieldsReady(values);
        return values;
    }
    StartValues values{"0", "", "1", "", "1"};
    fieldsReady(values);
    save(path);
    return values;
}

} // namespace tunewick
