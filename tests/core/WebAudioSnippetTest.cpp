/*
 * Pins down the HTML that webAudioSnippet builds, the element ids from webAudioElementId and the
 * script from webAudioScript. One test compares a whole snippet byte for byte. The table of URL
 * cases then cuts single src values out of the markup with a regular expression, so that encoding
 * can be judged apart from the layout. The remaining tests hold the three functions together: ids
 * must be distinct and plain, and the script must look up the ids that the snippet writes.
 */
#include "core/Snippet.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

using tunewick::webAudioElementId;
using tunewick::webAudioScript;
using tunewick::webAudioSnippet;

TEST(WebAudioSnippet, IsFiveCrLfLinesByteForByte)
{
    // The dot of song.mp3 turns into _2E in the ids, 2E being its hexadecimal code, while the URLs
    // keep it as a dot.
    const QByteArray snippet = webAudioSnippet("https://pellmoor.example/sounds/midi/", "song.mp3", "song.mid");
    EXPECT_EQ(snippet,
              "<audio id=\"tunewick-song_2Emp3\" src=\"https://pellmoor.example/sounds/midi/song.mp3\" "
              "preload=\"none\" controls>\r\n"
              "<bgsound src=\"https://pellmoor.example/sounds/midi/song.mid\" loop=\"1\">\r\n"
              "</audio>\r\n"
              "<button type=\"button\" id=\"tunewick-song_2Emp3-sound\" aria-pressed=\"true\" "
              "hidden>Sound</button>\r\n"
              "<script src=\"https://pellmoor.example/sounds/midi/song.mp3.js\"></script>\r\n");
    // Equal counts show that each of the five line feeds is the second half of a CR LF pair.
    EXPECT_EQ(snippet.count('\n'), 5) << "no bare line feed";
    EXPECT_EQ(snippet.count("\r\n"), 5);
}

// The folder and the two file names go in, and the three src values are expected back. The name
// becomes part of the test's name, so it must be unique and made of plain letters and digits.
struct UrlCase {
    const char* name;
    const char* folder;
    const char* exported;
    const char* sound;
    const char* audioSrc; // as the attributes hold them
    const char* bgsoundSrc;
    const char* scriptSrc;
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

// Returns the value from the first matching tag. A missing attribute and an empty one both give an
// empty result.
QByteArray attribute(const QByteArray& snippet, const char* tag, const char* name)
{
    // Excluding ">" keeps the search inside one tag. The attribute name is matched without a word
    // boundary, so "id" would also match the end of a longer name.
    const QRegularExpression pattern(QStringLiteral("<%1 [^>]*%2=\"([^\"]*)\"").arg(tag, name));
    // Latin-1 maps each byte to one character and back, so the bytes of the markup come through
    // unchanged.
    return pattern.match(QString::fromLatin1(snippet)).captured(1).toLatin1();
}

class WebAudioUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(WebAudioUrls, NamesAreEncodedAndTheFolderOnlyEscaped)
{
    const UrlCase& c = GetParam();
    const QByteArray snippet = webAudioSnippet(c.folder, c.exported, c.sound);
    EXPECT_EQ(attribute(snippet, "audio", "src"), c.audioSrc);
    EXPECT_EQ(attribute(snippet, "bgsound", "src"), c.bgsoundSrc);
    EXPECT_EQ(attribute(snippet, "script", "src"), c.scriptSrc);
}

// Encoding goes byte by byte: the UTF-8 pair C3 A9 becomes %C3%A9, and a lone E9 becomes %E9. The
// script's address is the encoded name of the exported file with .js after it, so "my tune #1.mp3"
// gives my%20tune%20%231.mp3.js.
INSTANTIATE_TEST_SUITE_P(
    Names, WebAudioUrls,
    testing::Values(UrlCase{"NoFolder", "", "song.ogg", "song.mid", "song.ogg", "song.mid", "song.ogg.js"},
                    // The folder runs straight into the names and keeps its backslashes, as in the other forms.
                    UrlCase{"LocalFolderWithoutSeparator", "\\sounds\\midi", "a b.ogg", "a b.wav",
                            "\\sounds\\midia%20b.ogg", "\\sounds\\midia%20b.wav", "\\sounds\\midia%20b.ogg.js"},
                    UrlCase{"NoSoundFileChosen", "", "x.ogg", "", "x.ogg", "", "x.ogg.js"},
                    UrlCase{"SpaceAndHash", "", "my tune #1.mp3", "my tune #1.mid", "my%20tune%20%231.mp3",
                            "my%20tune%20%231.mid", "my%20tune%20%231.mp3.js"},
                    UrlCase{"Utf8", "", "caf\xC3\xA9.mp3", "caf\xC3\xA9.mid", "caf%C3%A9.mp3", "caf%C3%A9.mid",
                            "caf%C3%A9.mp3.js"},
                    // A name in the old code page keeps its byte, which is the file's name on the server.
                    UrlCase{"NotUtf8", "", "caf\xE9.mp3", "caf\xE9.mid", "caf%E9.mp3", "caf%E9.mid", "caf%E9.mp3.js"},
                    UrlCase{"MarkupInTheName", "", "a&b\"<c>.mp3", "x?y%z.mid", "a%26b%22%3Cc%3E.mp3", "x%3Fy%25z.mid",
                            "a%26b%22%3Cc%3E.mp3.js"},
                    // A colon would make the name a URL scheme of its own.
                    UrlCase{"Colon", "", "a:b.mp3", "a:b.mid", "a%3Ab.mp3", "a%3Ab.mid", "a%3Ab.mp3.js"},
                    // What the user typed is already a URL: escaped for the page, never encoded again.
                    UrlCase{"FolderAsTyped", "https://x.example/my%20dir/?a=1&b=\"2\"<", "t.mp3", "t.mid",
                            "https://x.example/my%20dir/?a=1&amp;b=&quot;2&quot;&lt;t.mp3",
                            "https://x.example/my%20dir/?a=1&amp;b=&quot;2&quot;&lt;t.mid",
                            "https://x.example/my%20dir/?a=1&amp;b=&quot;2&quot;&lt;t.mp3.js"}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(WebAudioIds, DifferForEveryNameAndNeedNoQuoting)
{
    // Several names imitate the escaped form of another. If a space became _20 and an underscore
    // were left alone, "a b.mp3" and "a_20b.mp3" would share an id.
    const char* names[] = {"a b.mp3", "a_b.mp3", "a-b.mp3",         "a_20b.mp3",   "a.b.mp3",        "a_2Eb.mp3",
                           "A b.mp3", "a b.ogg", "caf\xC3\xA9.mp3", "caf\xE9.mp3", "\"><script>.mp3"};
    std::set<QByteArray> ids;
    const QRegularExpression plain(QStringLiteral("^tunewick-[A-Za-z0-9_-]+$"));
    for (const char* name : names) {
        const QByteArray id = webAudioElementId(name);
        EXPECT_TRUE(plain.match(QString::fromLatin1(id)).hasMatch()) << id.toStdString();
        // The second part of insert's result is false when the set already holds the id.
        EXPECT_TRUE(ids.insert(id).second) << name << " shares the id " << id.toStdString();
    }
}

TEST(WebAudioIds, TheSnippetAndItsScriptNameTheSameElements)
{
    for (const char* name : {"one.mp3", "my tune #1.mp3", "caf\xC3\xA9.ogg"}) {
        const QByteArray snippet = webAudioSnippet("", name, "x.mid");
        const QByteArray script = webAudioScript(name);
        const QByteArray audioId = attribute(snippet, "audio", "id");
        const QByteArray buttonId = attribute(snippet, "button", "id");
        // With an empty id the searches below would look for getElementById("") and say nothing
        // about the real elements.
        ASSERT_FALSE(audioId.isEmpty());
        EXPECT_TRUE(script.contains("getElementById(\"" + audioId + "\")")) << name;
        EXPECT_TRUE(script.contains("getElementById(\"" + buttonId + "\")")) << name;
    }
    // The sound file is the same in both, so the difference has to come from the exported name.
    EXPECT_NE(webAudioSnippet("", "one.mp3", "x.mid"), webAudioSnippet("", "two.mp3", "x.mid"));
}

} // namespace
