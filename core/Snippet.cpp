#include "core/Snippet.h"

namespace tunewick {

QByteArray exampleSnippet()
{
    return QByteArray("<bgsound src=\"") + kExampleOnlineFolder + "midi1.mid\" loop=\"1\">";
}

namespace {

// Starts the sound at the first gesture that lets a page play one, keeps listening while the
// browser refuses (a touch's pointerdown, Escape: neither grants activation), and never after
// it started or the visitor chose silence. The button belongs to the visitor: its clicks (and
// the keys that make them) never count as a gesture for the start.
//
// A looped sound starts on the element, which leaves a gap at each loop point (a tenth of a
// second in Chromium), and moves to the Web Audio API's sample-accurate loop over the decoded
// file once that is ready and its context runs; where it is missing, fails or never runs (no
// sound device), the element goes on looping.
constexpr char kScript[]
    = R"js(// Plays the sound beside this file from the visitor's first click, tap or key, with a button
// that pauses and resumes it. Written by Tunewick.
(function (audio, button, loop) {
  if (!audio || !button) return;
  var on = true, gestures = ["pointerup", "keydown"], context = null, seamless = false;
  var takeOver = function () {};
  function listen(method) {
    gestures.forEach(function (type) { window[method](type, gesture, true); });
  }
  function play() {
    if (seamless) return context.resume();
    var started = audio.play();
    if (started && started.then) started.then(function () {
      listen("removeEventListener");
      if (loop) loopSeamlessly();
      takeOver();
    }, function () {});
  }
  function pause() {
    if (seamless) context.suspend(); else audio.pause();
  }
  function loopSeamlessly() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (context || !Context || !window.fetch) return;
    context = new Context();
    fetch(audio.currentSrc).then(function (reply) { return reply.arrayBuffer(); }).then(function (data) {
      return new Promise(function (done, failed) { context.decodeAudioData(data, done, failed); });
    }).then(function (sound) {
      takeOver = function () {
        if (seamless || !on || audio.paused || context.state !== "running") return;
        var source = context.createBufferSource();
        source.buffer = sound;
        source.loop = true;
        source.connect(context.destination);
        source.start(0, audio.currentTime % sound.duration);
        audio.pause();
        seamless = true;
      };
      context.onstatechange = takeOver;
      takeOver();
    }, function () {});
  }
  function gesture(event) {
    if (on && audio.paused && !seamless && !button.contains(event.target)) play();
  }
  audio.loop = loop;
  audio.removeAttribute("controls");
  button.hidden = false;
  button.addEventListener("click", function () {
    on = !on;
    button.setAttribute("aria-pressed", on ? "true" : "false");
    if (on) play(); else pause();
  });
  listen("addEventListener");
  play();
})(document.getElementById("@ID@"), document.getElementById("@ID@-sound"), @LOOP@);
)js";

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

QByteArray urlEncodedName(const QByteArray& name)
{
    // Bytes as they are: a UTF-8 name gives its UTF-8, which is what the server's file holds.
    return name.toPercentEncoding();
}

QByteArray htmlEscaped(const QByteArray& value)
{
    QByteArray escaped;
    for (const char c : value) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

QByteArray webAudioElementId(const QByteArray& exportedName)
{
    // Letters, digits and "-" stand for themselves and every other byte for "_" and its hex
    // code, so two names never share an id and the id needs no quoting in a script or a page.
    QByteArray id = "tunewick-";
    for (const char c : exportedName) {
        if (isUnreserved(c) && c != '.' && c != '_' && c != '~')
            id += c;
        else
            id += '_' + QByteArray(1, c).toHex().toUpper();
    }
    return id;
}

QByteArray webAudioScriptName(const QByteArray& exportedName)
{
    return exportedName + ".js";
}

QByteArray webAudioScript(const QByteArray& exportedName, bool loop)
{
    return QByteArray(kScript)
        .replace("@ID@", webAudioElementId(exportedName))
        .replace("@LOOP@", loop ? "true" : "false");
}

QByteArray webAudioSnippet(const QByteArray& folderPrefix, const QByteArray& exportedName,
                           const QByteArray& soundFileName, bool loop)
{
    // Nothing is fetched before the visitor acts (preload="none"); the native player is what a
    // page that blocks every script shows, and the script takes it away for its own button.
    const QByteArray folder = htmlEscaped(folderPrefix);
    const QByteArray id = webAudioElementId(exportedName);
    const QByteArray lines[] = {
        "<audio id=\"" + id + "\" src=\"" + folder + urlEncodedName(exportedName) + "\" preload=\"none\""
            + (loop ? " loop" : "") + " controls>",
        "<bgsound src=\"" + folder + urlEncodedName(soundFileName) + "\" loop=\"1\">",
        "</audio>",
        "<button type=\"button\" id=\"" + id + "-sound\" aria-pressed=\"true\" hidden>Sound</button>",
        "<script src=\"" + folder + urlEncodedName(webAudioScriptName(exportedName)) + "\"></script>",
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
