// The rules every web audio export passes, the window's and the command line's alike.
#include "core/ExportRules.h"

#include "tests/support/ErrorText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tunewick {

namespace {

namespace fs = std::filesystem;

TEST(WebAudioFormatFor, TakesTheFormatFromTheExtensionInAnyCase)
{
    // Just the last extension of the last path part counts: "song.ogg.txt" ends in .txt,
    // "folder.mp3/song" has its dot in the folder, and "ogg" has no dot, so these three give no
    // format.
    const std::pair<const char*, std::optional<WebAudioFormat>> cases[] = {
        {"song.ogg", WebAudioFormat::OggVorbis}, {"/music/Song.OGG", WebAudioFormat::OggVorbis},
        {"a.b.Ogg", WebAudioFormat::OggVorbis},  {"song.mp3", WebAudioFormat::Mp3},
        {"SONG.MP3", WebAudioFormat::Mp3},       {"song.wav", std::nullopt},
        {"song.ogg.txt", std::nullopt},          {"ogg", std::nullopt},
        {"folder.mp3/song", std::nullopt},       {"", std::nullopt},
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ(webAudioFormatFor(path), format) << path;
}

TEST(ExportProposal, IsTheSoundFilesNameWithMp3InItsFolder)
{
    // The last extension is replaced, so "x.tar.wav" gives "x.tar.mp3". A dot in a folder or at
    // the start of the name begins no extension: ".hidden" gets .mp3 added. The lone \xE9 byte is
    // not UTF-8 and must pass through unchanged.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"/music/song.mid", "/music/song.mp3"},
        {"/music/Song.MID", "/music/Song.mp3"},
        {"/music/x.tar.wav", "/music/x.tar.mp3"},
        {"/music.d/noext", "/music.d/noext.mp3"},
        {"/a b/it's.mid", "/a b/it's.mp3"},
        {"/music/.hidden", "/music/.hidden.mp3"},
        {"song.mid", "song.mp3"},
        {"/music/caf\xE9.wav", "/music/caf\xE9.mp3"},
    };
    for (const auto& [sound, proposed] : cases)
        EXPECT_EQ(proposedExportPath(FilePath(sound)).bytes(), proposed) << sound.constData();
}

TEST(ExportPlan, AnMp3OrOggExtensionChoosesTheFormatAndAnyOtherGetsTheShownOne)
{
    // The typed name and the shown format go in; the path and the format of the planned export
    // must come out.
    struct Case {
        QByteArray typed;
        WebAudioFormat shown;
        QByteArray path;
        WebAudioFormat format;
    };
    // The shown format decides just where the typed name ends in neither .mp3 nor .ogg. Its
    // extension is then added, not swapped: "tune.wav" with MP3 shown becomes "tune.wav.mp3". The
    // .ogg of "/m.ogg/tune" belongs to the folder and chooses nothing.
    const Case cases[] = {
        {"/m/tune.ogg", WebAudioFormat::Mp3, "/m/tune.ogg", WebAudioFormat::OggVorbis},
        {"/m/tune.OGG", WebAudioFormat::Mp3, "/m/tune.OGG", WebAudioFormat::OggVorbis},
        {"/m/tune.mp3", WebAudioFormat::OggVorbis, "/m/tune.mp3", WebAudioFormat::Mp3},
        {"/m/tune", WebAudioFormat::Mp3, "/m/tune.mp3", WebAudioFormat::Mp3},
        {"/m/tune", WebAudioFormat::OggVorbis, "/m/tune.ogg", WebAudioFormat::OggVorbis},
        {"/m/tune.wav", WebAudioFormat::Mp3, "/m/tune.wav.mp3", WebAudioFormat::Mp3},
        {"/m.ogg/tune", WebAudioFormat::Mp3, "/m.ogg/tune.mp3", WebAudioFormat::Mp3},
    };
    for (const Case& c : cases) {
        const WebAudioExport job = planWebAudioExport(FilePath("/m/in.mid"), FilePath(c.typed), c.shown);
        EXPECT_EQ(job.input().bytes(), "/m/in.mid");
        EXPECT_EQ(job.output().bytes(), c.path) << c.typed.constData();
        EXPECT_EQ(job.format(), c.format) << c.typed.constData();
    }
}

TEST(ExportPlan, WithNoShownFormatTheNameMustChooseOne)
{
    EXPECT_EQ(planWebAudioExport(FilePath("in.mid"), FilePath("out.OGG"), std::nullopt).format(),
              WebAudioFormat::OggVorbis);
    EXPECT_EQ(planWebAudioExport(FilePath("in.mid"), FilePath("out.mp3"), std::nullopt).output().bytes(), "out.mp3");
    for (const QByteArray output : {"out.wav", "out", "out.ogg/x", "caf\xE9"}) {
        try {
            planWebAudioExport(FilePath("in.mid"), FilePath(output), std::nullopt);
            ADD_FAILURE() << output.constData() << " was planned";
        } catch (const NoWebAudioFormat& error) {
            // The message is compared as bytes, so the \xE9 of the last name must come through
            // into the error as it was given.
            EXPECT_EQ(QByteArray(error.what()), output + ": the web audio file must end in .ogg or .mp3");
        }
    }
}

TEST(ExportPlan, ARefusalOntoTheInputHoldsHoweverTheOutputIsSpelled)
{
    // The temporary folder is also the current one, which is why the relative names below work.
    TempFolder folder;
    writeBytes("in.ogg", "OggS");
    // The spelling "./sub/../in.ogg" resolves only while "sub" exists.
    fs::create_directory("sub");
    fs::create_symlink("in.ogg", "link.ogg");
    // A hard link is a second name with no path to resolve, so comparing resolved paths would not
    // catch it; the two names must be recognised as one file.
    fs::create_hard_link("in.ogg", "hard.ogg");
    writeBytes("other.ogg", "OggS");
    for (const char* output : {"in.ogg", "./sub/../in.ogg", "link.ogg", "hard.ogg"})
        for (const std::optional<WebAudioFormat> shown :
             {std::optional(WebAudioFormat::Mp3), std::optional<WebAudioFormat>()})
            EXPECT_EQ(errorOf([&] { planWebAudioExport(FilePath("in.ogg"), FilePath(output), shown); }),
                      std::string("Cannot export ") + output + " onto itself");
    // The extension the rules add is part of the name they judge.
    EXPECT_EQ(errorOf([] { planWebAudioExport(FilePath("in.ogg"), FilePath("in"), WebAudioFormat::OggVorbis); }),
              "Cannot export in.ogg onto itself");
    // These must all be planned, with "" meaning that nothing was thrown. "other.ogg" holds the
    // same bytes but is another file, two names do not exist, and "in" becomes "in.mp3" under the
    // shown MP3, so it no longer meets the input.
    for (const char* output : {"other.ogg", "missing.ogg", "sub/in.ogg", "in"})
        EXPECT_EQ(errorOf([&] { planWebAudioExport(FilePath("in.ogg"), FilePath(output), WebAudioFormat::Mp3); }), "")
            << output;
    // Planning only judges names: even the accepted plans leave the input's bytes alone.
    EXPECT_EQ(readBytes("in.ogg"), "OggS");
}

} // namespace

} // namespace tunewick
