#pragma once

#include "core/PreferenceFile.h"
#include "core/StartFolder.h"

#include <QByteArray>

#include <utility>

namespace tunewick {

// The lines the program reads and writes; line 0 is neither read nor written.
enum class PreferenceLine {
    IncludeFolder = 1, // "1" on, anything else off
    OnlineFolder = 2,
    Source = 3, // "1" the on-line folder, anything else the local one
    LocalFolder = 4,
    Mode = 5, // "1" BGsound, "2" Embed, anything else leaves the mode alone
};

// Lines 1 to 5 as the start-up fill takes them.
struct StartValues {
    QByteArray include; // "1": Include Directory on
    QByteArray onlineFolder;
    QByteArray source; // "1": the on-line folder, anything else the local one
    QByteArray localFolder;
    QByteArray mode; // "1" BGsound, "2" Embed, anything else leaves the mode alone
};

// What the start-up fill takes when there is no preference file.
StartValues firstStartValues();

// The default settings as numbered lines of one CR LF separated text, numbered from 0.
// Everything but load and save is a pure function of the text.
class PreferenceLines {
public:
    static constexpr int kMaxLineLength = 4096;

    static QByteArray builtInText();
    // The lines a file of these bytes holds: every break made CR LF, cut at the first NUL,
    // and lines 0 to 5 completed where missing (nothing is added to a file that has them).
    static PreferenceLines fromFileBytes(const QByteArray& bytes);

    PreferenceLines() : m_text(builtInText()) {}

    // What a save writes.
    const QByteArray& text() const { return m_text; }

    // A missing line reads empty; a long line is cut to kMaxLineLength.
    QByteArray readLine(int index) const;
    // Replaces the line and keeps its break; a missing line is left missing. A value holding
    // a CR, LF or NUL keeps only what comes before the first, so the lines never shift.
    void writeLine(int index, const QByteArray& value);
    QByteArray readLine(PreferenceLine line) const { return readLine(static_cast<int>(line)); }
    void writeLine(PreferenceLine line, const QByteArray& value) { writeLine(static_cast<int>(line), value); }
    // Lines 1 to 5.
    StartValues startValues() const;

    // Takes the file whole; on an error the text stays as it was.
    void load(const QByteArray& path) { *this = fromFileBytes(readPreferenceFile(path)); }
    void save(const QByteArray& path) const { writePreferenceFile(path, m_text); }

private:
    explicit PreferenceLines(QByteArray text) : m_text(std::move(text)) {}

    QByteArray m_text;
};

} // namespace tunewick
