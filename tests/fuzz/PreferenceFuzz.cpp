// Arbitrary bytes as a preference file's content, and as a value written to a line: the lines
// they give, every line read, lines 1 to 5 written, and the text read back as a file would be.
// Any broken rule aborts, so the fuzzer reports it as a crash.
#include "core/PreferenceLines.h"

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

qsizetype breakCount(const QByteArray& text)
{
    return text.count("\r\n");
}

// The value a write keeps: what comes before the first CR, LF or NUL.
QByteArray firstLineOf(const QByteArray& value)
{
    qsizetype end = 0;
    while (end < value.size() && value[end] != '\r' && value[end] != '\n' && value[end] != '\0')
        ++end;
    return value.left(end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    tunewick::PreferenceLines lines = tunewick::PreferenceLines::fromFileBytes(input);
    const QByteArray text = lines.text();
    require(!text.contains('\0'), "no NUL survives a load");
    require(breakCount(text) == text.count('\r') && text.count('\r') == text.count('\n'), "every break is CR LF");
    require(breakCount(text) >= 5, "lines 0 to 5 exist");
    for (int i = -1; i <= 8; ++i) {
        const QByteArray line = lines.readLine(i);
        require(line.size() <= tunewick::PreferenceLines::kMaxLineLength, "a line reads at most 4096 characters");
        require(!line.contains('\r') && !line.contains('\n'), "a line holds no break");
    }
    // Everything from the end of line 5: its break and what follows, if anything.
    qsizetype endOfLine5 = -2;
    for (int line = 0; line <= 5 && endOfLine5 < text.size(); ++line) {
        endOfLine5 = text.indexOf("\r\n", endOfLine5 + 2);
        if (endOfLine5 < 0)
            endOfLine5 = text.size();
    }
    const QByteArray tail = text.mid(endOfLine5);
    for (int i = 1; i <= 5; ++i)
        lines.writeLine(i, "value " + QByteArray::number(i));
    for (int i = 1; i <= 5; ++i)
        require(lines.readLine(i) == "value " + QByteArray::number(i), "a write to lines 1 to 5 lands");
    require(lines.text().endsWith(tail), "lines after line 5 are not touched");

    // The input as a typed value: a break or NUL in it never reaches the text.
    const QByteArray value = input.left(tunewick::PreferenceLines::kMaxLineLength);
    const qsizetype breaks = breakCount(lines.text());
    lines.writeLine(2, value);
    require(breakCount(lines.text()) == breaks && lines.text().count('\r') == breaks
                && lines.text().count('\n') == breaks && !lines.text().contains('\0'),
            "a written value adds no CR, LF or NUL");
    require(lines.readLine(2) == firstLineOf(value), "a written value keeps what comes before its first break");
    require(lines.text().endsWith(tail), "lines after line 5 are still not touched");

    // What a save writes loads back unchanged.
    require(tunewick::PreferenceLines::fromFileBytes(lines.text()).text() == lines.text(),
            "a saved text loads back unchanged");
    return 0;
}
