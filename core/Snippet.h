#pragma once

#include <QByteArray>

namespace tunewick {

// Which opening and closing pieces a snippet is built with.
enum class MarkupPieces {
    StartupBgsound, // as the start-up fill sets it: one space before src
    OptionBgsound,  // as the BGsound option sets it: two spaces before src
    Embed,
    ScriptPlaceholder, // Both still selected while the settings are filled in
};

inline constexpr char kExampleOnlineFolder[] = "https://pellmoor.example/sounds/midi/";
inline constexpr char kExampleLocalFolder[] = "\\sounds\\midi\\";

// The bgsound form with the example on-line folder and midi1.mid; never composed from a state.
QByteArray exampleSnippet();

// Plays the exported web audio file in today's browsers from the visitor's first gesture, with
// a button that pauses and resumes it, a native player where scripts are blocked, and bgsound
// for the old browsers: five lines, each followed by CR LF. The script is the file
// webAudioScriptName(exportedName) beside the exported one, so pages that allow only their own
// script files play it too. The names are percent-encoded (UTF-8 stays its bytes); the folder
// prefix, as the user typed it, is only escaped for HTML. A looped sound loops without a seam
// where the browser has the Web Audio API.
QByteArray webAudioSnippet(const QByteArray& folderPrefix, const QByteArray& exportedName,
                           const QByteArray& soundFileName, bool loop = false);

// The script file's name and text for an exported file, and the id its audio element has: one
// per exported file, so several snippets work on one page.
QByteArray webAudioScriptName(const QByteArray& exportedName);
QByteArray webAudioScript(const QByteArray& exportedName, bool loop = false);
QByteArray webAudioElementId(const QByteArray& exportedName);

// A name as one URL path segment: every byte but letters, digits and "-._~" as %XX.
QByteArray urlEncodedName(const QByteArray& name);
// An attribute value between double quotes: &, < and " as character references.
QByteArray htmlEscaped(const QByteArray& value);

inline constexpr int kMaxSoundFileNameLength = 255;

// The part of a path after its last "/", cut to kMaxSoundFileNameLength characters of the
// locale's encoding (UTF-8), never inside one. A backslash or colon is part of the name here.
QByteArray soundFileNameOf(const QByteArray& path);

// Opening piece + folder prefix + sound file name + closing piece: the markup a page gets.
class SnippetState {
public:
    void setModePieces(MarkupPieces pieces);
    void setFolderPrefix(const QByteArray& folder) { m_folderPrefix = folder; }
    void clearFolderPrefix() { m_folderPrefix.clear(); }
    void setSoundFileName(const QByteArray& name) { m_soundFileName = name; }

    const QByteArray& folderPrefix() const { return m_folderPrefix; }
    const QByteArray& soundFileName() const { return m_soundFileName; }

    QByteArray compose() const;
    // The Both form: a script that writes embed for Netscape and bgsound for the rest.
    QByteArray buildScriptSnippet() const;

private:
    QByteArray m_opening;
    QByteArray m_folderPrefix;
    QByteArray m_soundFileName;
    QByteArray m_closing;
};

} // namespace tunewick
