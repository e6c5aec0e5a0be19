/*
 * Opens files with awkward names through the main window and checks the title that reaches the
 * window system.
 */
#include "tests/support/MainWindowDriver.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct CaptionCase {
    const char* file;
    const char* caption;
    friend void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.file; }
};

class Caption : public testing::TestWithParam<CaptionCase> {};

// Qt takes "[*]" in a caption for its modified mark; a file name shows as it is.
TEST_P(Caption, ShowsTheFileNameAsItIs)
{
    MainWindowDriver w;
    w.dialogs.nextSoundFile = FilePath(w.folder.file(GetParam().file));
    w.click("openButton");
    ASSERT_NE(w.form->windowHandle(), nullptr);
    // The native window's title is read because windowTitle() returns the text as it was set,
    // before Qt deals with the "[*]" marks.
    EXPECT_EQ(w.form->windowHandle()->title(), QString::fromLatin1(GetParam().caption));
    // A mark left unescaped would turn into an asterisk once the window counts as modified, so the
    // title must stay the same.
    w.form->setWindowModified(true);
    EXPECT_EQ(w.form->windowHandle()->title(), QString::fromLatin1(GetParam().caption));
}

// Qt reads two marks in a row as one literal "[*]", so a run of three shows whether each was
// escaped by itself.
INSTANTIATE_TEST_SUITE_P(Names, Caption,
                         testing::Values(CaptionCase{"song[*]x.mid", "Tunewick - song[*]x.mid"},
                                         CaptionCase{"[*][*][*].mid", "Tunewick - [*][*][*].mid"},
                                         CaptionCase{"[*]", "Tunewick - [*]"},
                                         CaptionCase{"a[*b]*].mid", "Tunewick - a[*b]*].mid"},
                                         CaptionCase{"plain.mid", "Tunewick - plain.mid"}));

} // namespace

} // namespace tunewick
