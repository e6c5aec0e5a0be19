#pragma once

#include <QByteArray>

#include <functional>

namespace tunewick {

inline constexpr char kPreferenceFileName[] = "twpref.dat";

// The most the preference text can hold. A real file is six short lines; anything near this is
// not ours, and is refused before it is read so a wrong file cannot exhaust memory.
inline constexpr qint64 kPreferenceCapacity = qint64{64} * 1024 * 1024;

// Lines 1 to 5 as the start-up fill takes them.
struct StartValues {
    QByteArray include; // "1": Include Directory on
    QByteArray onlineFolder;
    QByteArray source; // "1": the on-line folder, anything else the local one
    QByteArray localFolder;
    QByteArray mode; // "1" BGsound, "2" Embed, anything else leaves the mode alone
};

// The process's current directory; raises Error when it cannot be determined.
QByteArray captureStartFolder();
QByteArray preferenceFilePath(const QByteArray& startFolder);
// A regular file, or a link to one: folders, pipes and devices count as missing.
bool preferenceFileExists(const QByteArray& path);

// The default settings as numbered lines of one CR LF separated text, numbered from 0.
class PreferenceLines {
public:
    static constexpr int kMaxLineLength = 4096;

    static QByteArray builtInText();

    PreferenceLines() : m_text(builtInText()) {}

    const QByteArray& text() const { return m_text; }

    // A missing line reads empty; a long line is cut to kMaxLineLength.
    QByteArray readLine(int index) const;
    // Replaces the line and keeps its break; a missing line is left missing.
    void writeLine(int index, const QByteArray& value);

    // Takes the file whole, every break made CR LF and cut at the first NUL.
    void load(const QByteArray& path);
    // Replaces the file with the text byte for byte, never leaving it half written.
    void save(const QByteArray& path) const;

    // Loads the file and reads lines 1 to 5; without a file, starts from defaults and saves
    // the lines as they stand. fieldsReady gets the values before that save, so a failing
    // save finds the caller already updated.
    StartValues loadOrCreate(const QByteArray& startFolder, const std::function<void(const StartValues&)>& fieldsReady);

private:
    QByteArray m_text;
};

} // namespace tunewick
