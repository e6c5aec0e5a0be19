#include "core/PreferenceLines.h"

#include "core/Snippet.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tunewick {

namespace {

constexpr char kBreak[] = "\r\n";
// Lines 0 to 5.
constexpr int kStoredLines = 6;

qsizetype firstBreakOrNul(const QByteArray& value)
{
    const auto found
        = std::find_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return found - value.begin();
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
// Five breaks make six lines: a file that has them is kept as it is, its last line with or
// without a break after it.
void completeStoredLines(QByteArray& text)
{
    for (qsizetype breaks = text.count(kBreak); breaks < kStoredLines - 1; ++breaks)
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

} // namespace

StartValues firstStartValues()
{
    return {"0", "", "1", "", "1"};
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
        m_text.replace(span->first, span->second - span->first, value.left(firstBreakOrNul(value)));
}

PreferenceLines PreferenceLines::fromFileBytes(const QByteArray& bytes)
{
    QByteArray text = normaliseBreaks(bytes);
    completeStoredLines(text);
    return PreferenceLines(std::move(text));
}

StartValues PreferenceLines::startValues() const
{
    return {readLine(PreferenceLine::IncludeFolder), readLine(PreferenceLine::OnlineFolder),
            readLine(PreferenceLine::Source), readLine(PreferenceLine::LocalFolder), readLine(PreferenceLine::Mode)};
}

} // namespace tunewick
