// Paths carried through Qt as text, and bytes shown as text, without a window.
#include "system/TextEncoding.h"

#include "core/Error.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace tunewick {

namespace {

TEST(CarriedPath, GivesBackEveryByteSequence)
{
    const QByteArray paths[] = {
        "/music/song.mid",
        "/music/caf\xE9.wav",
        "/m\xC3\xBCsik/\xE2\x82\xAC.mid",
        "\xFF\xFE\x80",
        "\xED\xB2\x80",     // a surrogate's UTF-8 form, which is not UTF-8
        "\xF0\x9F\x8E\xB5", // a character beyond the BMP
        "\xC3",
    };
    for (const QByteArray& path : paths)
        EXPECT_EQ(pathBytes(carryPath(path)), path) << path.toHex().constData();
    EXPECT_EQ(carryPath("/music/song.mid"), QStringLiteral("/music/song.mid"));
    EXPECT_EQ(toUi("/music/caf\xE9.wav"), QStringLiteral("/music/caf\u00E9.wav"));
}

TEST(CarriedPath, ComesBackFromTheFileDialogForAnExistingName)
{
    TempFolder folder;
    writeBytes("caf\xE9.wav", "RIFF");
    // Qt's dialog lists the name as it decodes it.
    const QString listed = QString::fromLocal8Bit(folder.path()) + QStringLiteral("/caf\uFFFD.wav");
    EXPECT_EQ(pathFromDialog(listed).bytes(), folder.file("caf\xE9.wav"));
    EXPECT_EQ(pathFromDialog(QStringLiteral("plain.wav")).bytes(), "plain.wav");
}

TEST(CarriedPath, ANewNameInAFolderShownInWindows1252KeepsTheFoldersBytes)
{
    TempFolder folder;
    std::filesystem::create_directory("caf\xE9");
    const QString shown = QString::fromLocal8Bit(folder.path()) + QStringLiteral("/caf\u00E9/new.mp3");
    EXPECT_EQ(pathFromDialog(shown).bytes(), folder.file("caf\xE9/new.mp3"));
}

// An error's bytes read as every shown path is: a name that is not UTF-8 keeps its letters.
TEST(ErrorText, ReadsTheErrorsBytesAsPathsAreShown)
{
    EXPECT_EQ(errorText(Error("Cannot play /music/caf\xE9.wav")), QStringLiteral("Cannot play /music/caf\u00E9.wav"));
    EXPECT_EQ(errorText(Error("/m\xC3\xBCsik/a.mid has no notes to play")),
              QStringLiteral("/m\u00FCsik/a.mid has no notes to play"));
    EXPECT_EQ(errorText(std::runtime_error("plain")), QStringLiteral("plain"));
}

} // namespace

} // namespace tunewick
