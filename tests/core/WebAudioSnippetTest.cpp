/*
 * Checks the snippet made of an audio tag, a bgsound tag and a script, for several folder
 * prefixes. A row gives the two tags as they should come out; the test appends the script lines,
 * which are the same for each row, and compares the whole result byte for byte.
 */
#include "core/Snippet.h"

#include <gtest/gtest.h>

namespace {

// The folder goes in front of both names: exported ends up in the audio tag and sound in the
// bgsound tag. An empty sound still leaves a bgsound tag, with src="".
struct WebAudioCase {
    const char* name;
    const char* folder;
    const char* exported;
    const char* sound;
    const char* audioLine; // the first two lines, without their CR LF
    const char* bgsoundLine;
    friend void PrintTo(const WebAudioCase& c, std::ostream* os) { *os << c.name; }
};

// The six lines that never change, each with its CR LF.
constexpr char kScriptLines[] = "</audio>\r\n"
                                "<script>\r\n"
                                "[\"pointerdown\", \"keydown\"].forEach(function (type) {\r\n"
                                "  addEventListener(type, function () { var a = document.getElementById(\"tunewick\"); "
                                "if (a.paused && a.currentTime === 0) a.play(); }, { once: true });\r\n"
                                "});\r\n"
                                "</script>\r\n";

class WebAudioSnippetTest : public testing::TestWithParam<WebAudioCase> {};

TEST_P(WebAudioSnippetTest, IsEightCrLfLinesByteForByte)
{
    const WebAudioCase& c = GetParam();
    // The row's two lines get their CR LF here, while kScriptLines brings its own six: 1 + 1 + 6
    // makes the eight counted below.
    const QByteArray expected = QByteArray(c.audioLine) + "\r\n" + c.bgsoundLine + "\r\n" + kScriptLines;
    const QByteArray snippet = tunewick::webAudioSnippet(c.folder, c.exported, c.sound);
    EXPECT_EQ(snippet, expected);
    EXPECT_EQ(snippet.count("\r\n"), 8);
    EXPECT_EQ(snippet.count('\n'), 8) << "no bare line feed";
}

// The cases differ in the prefix and the names only. Since both tags share the prefix, a row with
// a folder must repeat it in audioLine and bgsoundLine.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, WebAudioSnippetTest,
    testing::Values(
        WebAudioCase{"NoFolder", "", "song.ogg", "song.mid", R"(<audio id="tunewick" src="song.ogg" autoplay>)",
                     R"(<bgsound src="song.mid" loop="1">)"},
        WebAudioCase{"OnlineFolder", "https://pellmoor.example/sounds/midi/", "song.mp3", "song.mid",
                     R"(<audio id="tunewick" src="https://pellmoor.example/sounds/midi/song.mp3" autoplay>)",
                     R"(<bgsound src="https://pellmoor.example/sounds/midi/song.mid" loop="1">)"},
        // The folder runs straight into the names and keeps its backslashes, as in the other forms.
        WebAudioCase{"LocalFolderWithoutSeparator", "\\sounds\\midi", "a b.ogg", "a b.wav",
                     R"(<audio id="tunewick" src="\sounds\midia b.ogg" autoplay>)",
                     R"(<bgsound src="\sounds\midia b.wav" loop="1">)"},
        WebAudioCase{"NoSoundFileChosen", "", "x.ogg", "", R"(<audio id="tunewick" src="x.ogg" autoplay>)",
                     R"(<bgsound src="" loop="1">)"}),
    [](const testing::TestParamInfo<WebAudioCase>& info) { return std::string(info.param.name); });

} // namespace
