/*
 * Builds the markup texts as plain byte joins: folder and names go in unchanged and no separator
 * is added, so a folder has to end in its own slash. The free functions depend on their arguments
 * and constants alone, while SnippetState keeps the prefix, name and pieces between calls. compose
 * uses the chosen pieces; buildScriptSnippet ignores them.
 */
#include "core/Snippet.h"

namespace tunewick {

QByteArray exampleSnippet()
{
    return QByteArray("<bgsound src=\"") + kExampleOnlineFolder + "midi1.mid\" loop=\"1\">";
}

namespace {

// Runs inside the forEach callback of webAudioSnippet, which supplies type, and finds the player
// by the id given there. Each listener is removed separately, so a click and a later key press
// both get here; the currentTime test keeps the second from restarting a sound paused midway.
constexpr char kPlayOnFirstGesture[] = "  addEventListener(type, function () { var a = "
                                       "document.getElementById(\"tunewick\"); if (a.paused && a.currentTime === 0) "
                                       "a.play(); }, { once: true });";

} // namespace

QByteArray webAudioSnippet(const QByteArray& folderPrefix, const QByteArray& exportedName,
                           const QByteArray& soundFileName)
{
    // Browsers refuse to start sound before a user gesture, so the first one starts it; a page
    // whose autoplay was allowed is left playing.
    const QByteArray lines[] = {
        "<audio id=\"tunewick\" src=\"" + folderPrefix + exportedName + "\" autoplay>",
        "<bgsound src=\"" + folderPrefix + soundFileName + "\" loop=\"1\">",
        "</audio>",
        "<script>",
        "[\"pointerdown\", \"keydown\"].forEach(function (type) {",
        kPlayOnFirstGesture,
        "});",
        "</script>",
    };
    QByteArray snippet;
    for (const QByteArray& line : lines)
        snippet += line + "\r\n";
    return snippet;
}

QByteArray soundFileNameOf(const QByteArray& path)
{
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    int characters = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Continuation bytes of a UTF-8 sequence belong to the character before.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
            continue;
        // Tested at the lead byte of character 256, so the cut falls between characters: 255
        // two-byte characters keep all 510 bytes, and i is 510 when a next one begins.
        if (++characters > kMaxSoundFileNameLength)
            return name.left(i);
    }
    return name;
}

void SnippetState::setModePieces(MarkupPieces pieces)
{
    // Each opening leaves a quote open that its closing shuts, so the two must change as a pair.
    switch (pieces) {
    case MarkupPieces::StartupBgsound:
        m_opening = "<bgsound src=\"";
        m_closing = "\" loop=\"1\">";
        return;
    case MarkupPieces::OptionBgsound:
        m_opening = "<bgsound  src=\"";
        m_closing = "\" loop=\"1\">";
        return;
    case MarkupPieces::Embed:
        m_opening = "<embed  src=\"";
        m_closing = "\" autostart=\"true\" loop=\"false\" width=\"0\" height=\"0\" visualmode=\"false\">";
        return;
    case MarkupPieces::ScriptPlaceholder:
        m_opening = "<script code=\"";
        m_closing = "\" end code>";
        return;
    }
}

QByteArray SnippetState::compose() const
{
    return m_opening + m_folderPrefix + m_soundFileName + m_closing;
}

QByteArray SnippetState::buildScriptSnippet() const
{
    const QByteArray source = m_folderPrefix + m_soundFileName;
    // Attributes take single quotes because each document.write argument is already in double
    // quotes.
    const QByteArray lines[] = {
        "<script language=\"javascript\"><!--",
        "var isNS = (navigator.appName == \"Netscape\")",
        "if (isNS)",
        "document.write(\"<embed src='" + source
            + "' autostart='true' loop='false' width='0' height='0' visualmode='false'>\")",
        "else",
        "document.write(\"<bgsound src='" + source + "' loop='1'>\")",
        "//--></script>",
    };
    QByteArray script;
    for (const QByteArray& line : lines)
        script += line + "\r\n";
    return script;
}

} // namespace tunewick
