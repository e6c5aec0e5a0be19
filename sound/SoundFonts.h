#pragma once

#include "core/FilePath.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tunewick {

// A soundfont file as the menu offers it.
struct SoundFontFile {
    FilePath path; // the file itself, links resolved
    QString name;  // its file name, as shown
    bool operator==(const SoundFontFile&) const = default;
};

// What a soundfont's own header says, read without loading any of its samples.
struct SoundFontHeader {
    // Programs of the melodic bank 0 that have a preset.
    int melodicPrograms = 0;
    // A General MIDI bank: every program of bank 0 (a few missing are forgiven).
    bool isGeneralMidi() const;
};

// The header of an SF2 or SF3 file (RIFF of form sfbk, its preset list); nothing when the file
// cannot be read or is not one.
std::optional<SoundFontHeader> readSoundFontHeader(const QByteArray& path);

// The sentence the user reads for a file that is not a soundfont: it names the file.
QString notASoundFontText(const FilePath& path);
// Raises Error with notASoundFontText when the file is not a readable SF2 or SF3 file.
void checkSoundFont(const FilePath& path);

// Where soundfonts are installed under each data folder (the user's first, then the system's,
// as XDG orders them): soundfonts, sounds/sf2 and sounds/sf3.
QStringList soundFontFolders(const QStringList& dataFolders);
// The same for this user and system.
QStringList soundFontFolders();

// The General MIDI banks in the folders, each file once however many links lead to it, the
// best first: MuseScore General, FluidR3, TimGM6mb, then the others by name.
std::vector<SoundFontFile> installedSoundFonts(const QStringList& folders);

// The user's soundfont, remembered in a settings file of the user's configuration (not the
// preference file, whose lines are fixed).
class SoundFontChoice {
public:
    SoundFontChoice(QString settingsFile, QStringList folders);

    // Where the choice is kept for this user: tunewick/tunewick.conf in the XDG config folder.
    static QString userSettingsFile();

    // What the menu lists: the installed banks, and the one in use when it is none of them.
    std::vector<SoundFontFile> offered() const;
    // The soundfont in use: the one given for this run, else the remembered one while it is
    // still a soundfont, else the best installed; empty when there is none.
    FilePath current() const;
    // Remembers the file; raises Error (notASoundFontText) and keeps the last choice when the
    // file is not a soundfont.
    void choose(const FilePath& path);
    // In use for this run only, not remembered (the command line's --soundfont).
    void useForThisRun(const FilePath& path);

private:
    QString m_settingsFile;
    QStringList m_folders;
    FilePath m_thisRun;
};

} // namespace tunewick
