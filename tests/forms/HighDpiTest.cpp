/*
 * Compares what the glyph functions and the application icon draw with the pictures compiled in as
 * resources, pixel by pixel, at several scales. Other tests follow when the full set of icon sizes
 * reaches the application, and read the process's own memory map to show that drawing loads no
 * image plugin. The window icon and the loaded libraries belong to the whole process, so those
 * tests see its state and not just what their own window did.
 */
#include "forms/Glyphs.h"

#include "tests/support/MainWindowDriver.h"
#include "tests/support/RecordingPlayer.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QSet>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct Picture {
    const char* name;
    // A function rather than an icon, so that building the parameter list draws nothing. The test
    // makes the icon when it runs.
    QIcon (*icon)();
    QSize size; // in pixels at 1x
    qreal scale;
    const char* drawing; // the resource drawn for that scale
    friend void PrintTo(const Picture& p, std::ostream* os) { *os << p.name << " at " << p.scale; }
};

class ScaledPicture : public testing::TestWithParam<Picture> {};

// Drawn for the scale, not the 1x picture blown up.
TEST_P(ScaledPicture, IsTheDrawingForThatScale)
{
    const Picture& p = GetParam();
    // The size is in pixels at 1x: 16x16 at scale 2 asks for 32x32 device pixels, which is what
    // size() reports below.
    const QPixmap shown = p.icon().pixmap(p.size, p.scale);
    const QImage drawing(QString::fromLatin1(p.drawing));
    // A mistyped resource path gives a null image, and comparing with that would say nothing about
    // the icon.
    ASSERT_FALSE(drawing.isNull()) << p.drawing;
    EXPECT_EQ(shown.size(), drawing.size());
    // QImage treats different formats as unequal even when the pixels match, so both sides are
    // brought to one format first.
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              drawing.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, ScaledPicture,
    testing::Values(Picture{"folder", folderGlyph, {16, 16}, 2, ":/icons/folder@2x.png"},
                    Picture{"folder", folderGlyph, {16, 16}, 3, ":/icons/folder@3x.png"},
                    Picture{"greyFolder", greyFolderGlyph, {16, 16}, 2, ":/icons/folder-grey@2x.png"},
                    Picture{"play", playGlyph, {16, 16}, 2, ":/icons/play@2x.png"},
                    Picture{"pause", pauseGlyph, {16, 16}, 3, ":/icons/pause@3x.png"},
                    Picture{"stop", stopGlyph, {16, 16}, 2, ":/icons/stop@2x.png"},
                    Picture{"icon", applicationIconSet, {32, 32}, 2, ":/icons/tunewick-64.png"},
                    Picture{"icon", applicationIconSet, {32, 32}, 3, ":/icons/tunewick-96.png"},
                    Picture{"icon128", applicationIconSet, {128, 128}, 1, ":/icons/tunewick-128.png"}));

TEST(ApplicationIcon, OffersEverySizeFrom16To256)
{
    // Further sizes do not fail this test: 96, drawn above for 32x32 at scale 3, is simply not
    // asked for.
    const QList<QSize> sizes = applicationIconSet().availableSizes();
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(ApplicationIcon, The128PixelOneIsNotThe32PixelOneEnlarged)
{
    const QImage large = applicationIconSet().pixmap(QSize(128, 128)).toImage();
    // Same size and same format as the large one. Without both, the images would differ whatever
    // they show and the check would prove nothing.
    const QImage enlarged = applicationIcon().toImage().scaled(128, 128).convertToFormat(large.format());
    EXPECT_NE(large, enlarged);
    // A real drawing has more than the 32-pixel one's few colours.
    QSet<QRgb> colours;
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            colours.insert(large.pixel(x, y));
    EXPECT_GT(colours.size(), 64);
}

// The window system takes every size at once: they come once the first window shows, not while
// it is being shown.
TEST(ApplicationIcon, EverySizeComesOnceTheFirstWindowShows)
{
    TempFolder folder;
    FakeDialogs dialogs;
    RecordingPlayer player;
    MainWindow form(dialogs, player);
    // Runs whatever the constructor queued, so the single 32-pixel size below is not just a
    // delayed load that has yet to happen.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>({QSize(32, 32)}));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Polls, since show() itself does not bring the sizes.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::windowIcon().availableSizes().contains(QSize(256, 256)); }));
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(256, 256)));
}

// The image plugins and the icon engines Qt has loaded into this process.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An empty list would read as "no plugin loaded" and let the tests pass, so failure to read
    // has to be loud.
    if (!maps.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/maps");
    QStringList loaded;
    // The path is the last column of a line, hence the cut after the last space.
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/") || line.contains("/iconengines/"))
            loaded << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    // A library is mapped in several segments, each with its own line and the same path.
    loaded.removeDuplicates();
    return loaded;
}

// Loading them cost a few milliseconds of every start, for pictures that are all compiled in.
TEST(Pictures, NeedNoImagePluginAtAnySize)
{
    const MainWindowDriver w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    QApplication::processEvents();
    for (const int size : {16, 24, 32, 48, 64, 96, 128, 256})
        EXPECT_FALSE(applicationIconSet().pixmap(QSize(size, size)).isNull()) << size;
    for (const QIcon& glyph : {folderGlyph(), greyFolderGlyph(), playGlyph(), pauseGlyph(), stopGlyph()})
        for (const qreal scale : {1.0, 2.0, 3.0})
            EXPECT_FALSE(glyph.pixmap(QSize(16, 16), scale).isNull()) << scale;
    // Last, when every picture has been drawn. Joined to one string, a failure prints the paths of
    // the plugins.
    EXPECT_EQ(loadedImagePlugins().join(u' ').toStdString(), "");
}

TEST(Pictures, TheMenuBarsMoreButtonShowsOurGlyph)
{
    const MainWindowDriver w;
    // The name Qt itself gives the button that holds the menus for which the bar has no room.
    auto* more = w.form->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(more, nullptr);
    const QImage shown = more->icon().pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(shown, moreMenusGlyph().pixmap(QSize(16, 16)).toImage());
    // Something is drawn, in the text colour.
    int dark = 0;
    // The alpha test is needed: a fully transparent pixel has grey value 0 and would count as
    // dark.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qAlpha(shown.pixel(x, y)) > 128 && qGray(shown.pixel(x, y)) < 64 ? 1 : 0;
    // Two blank images would pass the comparison above, so at least nine dark pixels are required.
    EXPECT_GT(dark, 8);
    EXPECT_EQ(loadedImagePlugins().join(u' ').toStdString(), "");
}

} // namespace

} // namespace tunewick
