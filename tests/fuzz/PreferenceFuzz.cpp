// Arbitrary bytes as the preference file: load, read every line, write lines 1 to 5, save and
// load again. Any broken rule aborts, so the fuzzer reports it as a crash.
#include "PreferenceLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool rule, const char* what)
{
    if (!rule) {
        std::fprintf(stderr, "preference rule broken: %s\n", what);
        std::abort();
    }
}

const QByteArray& fuzzFile()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pref-fuzz-XXXXXX"));
    static const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("twpref.dat")));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray& path = fuzzFile();
    {
        QFile file(QFile::decodeName(path));
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "fixture file opens");
        file.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    tunewick::PreferenceLines lines;
    lines.load(path);
    const QByteArray& text = lines.text();
    require(!text.contains('\0'), "no NUL survives a load");
    require(text.count("\r\n") == text.count('\r') && text.count('\r') == text.count('\n'), "every break is CR LF");
    require(text.count("\r\n") >= 6, "lines 0 to 5 exist");
    for (int i = -1; i <= 8; ++i) {
        const QByteArray line = lines.readLine(i);
        require(line.size() <= tunewick::PreferenceLines::kMaxLineLength, "a line reads at most 4096 characters");
        require(!line.contains('\r') && !line.contains('\n'), "a line holds no break");
    }
    // Everything from the break that ends line 5.
    qsizetype endOfLine5 = -2;
    for (int line = 0; line <= 5; ++line)
        endOfLine5 = text.indexOf("\r\n", endOfLine5 + 2);
    const QByteArray tail = text.mid(endOfLine5);
    for (int i = 1; i <= 5; ++i)
        lines.writeLine(i, "value " + QByteArray::number(i));
    for (int i = 1; i <= 5; ++i)
        require(lines.readLine(i) == "value " + QByteArray::number(i), "a write to lines 1 to 5 lands");
    require(lines.text().endsWith(tail), "lines after line 5 are not touched");
    lines.save(path);
    QFile saved(QFile::decodeName(path));
    require(saved.open(QIODevice::ReadOnly) && saved.readAll() == lines.text(), "the save is byte for byte");
    tunewick::PreferenceLines again;
    again.load(path);
    require(again.text() == lines.text(), "a saved file loads back unchanged");
    return 0;
}
