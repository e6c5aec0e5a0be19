/*
 * Starts the application under a desktop theme that asks for dark colours and a 24 point serif
 * font, and checks that the light palette and the 11 pixel font win. The fixture writes the
 * theme's settings and sets the environment before the test body builds the application, since Qt
 * picks its platform and theme at that moment. Without the theme plugin the fixture changes
 * nothing and the test skips.
 */
#include "app/Application.h"
#include "forms/MainWindow.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

// Kept at namespace scope because QApplication holds on to argc and argv for as long as it lives.
int argc = 1;
char programName[] = "theme_tests";
char* argv[] = {programName, nullptr};

// A desktop whose settings tool asks for a dark palette and a large serif font.
class DarkDesktop : public testing::Test {
protected:
    DarkDesktop()
    {
        const QString plugin
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so");
        if (!QFile::exists(plugin))
            return;
        // The constructor just records that the plugin was found; the skip itself happens in the
        // test body.
        available = true;
        QDir(config.path()).mkpath(QStringLiteral("qt6ct"));
        QFile settings(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Appearance]\n"
                       "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                       "custom_palette=true\n"
                       "style=Fusion\n"
                       "[Fonts]\n"
                       "general=\"Liberation Serif,24,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n"
                       "fixed=\"Liberation Mono,24,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n");
        // Closing flushes the text, so the theme plugin finds the complete file.
        settings.close();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }

    TempFolder folder;
    QTemporaryDir config;
    bool available = false;
};

TEST_F(DarkDesktop, TheWindowKeepsItsOwnPaletteAndFont)
{
    if (!available)
        GTEST_SKIP() << "qt6ct is not installed";
    tunewick::Application application(argc, argv);
    // The settings tool applies its choices once the loop runs.
    QCoreApplication::processEvents();
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), "Liberation Sans");
    EXPECT_EQ(font.pixelSize(), 11);
    const QPalette light = QApplication::style()->standardPalette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::ButtonText})
        EXPECT_EQ(QApplication::palette().color(role), light.color(role)) << role;
    // Lightness runs from 0 to 255. Equality with the style's palette would also hold if that
    // palette were dark, so this line demands a light one outright.
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
    // A widget can carry a palette and font that differ from the application's, so one real field
    // is checked as well.
    auto* snippetEdit = application.mainWindow().findChild<QPlainTextEdit*>(QStringLiteral("snippetEdit"));
    ASSERT_NE(snippetEdit, nullptr);
    EXPECT_GT(snippetEdit->palette().color(QPalette::Base).lightness(), 200);
    EXPECT_EQ(snippetEdit->font().pixelSize(), 11);
}

} // namespace

} // namespace tunewick
