// Where the windows and boxes come up. Run headless, and by tests/wm.sh on a virtual display
// with a window manager, which gives each window a frame and a title bar only once it is up.
#include "app/Application.h"
#include "app/QtDialogs.h"
#include "forms/AboutWindow.h"
#include "forms/MainWindow.h"

#include "tests/support/TempFolder.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tunewick {

namespace {

int argc = 1;
char programName[] = "placement";
char* argv[] = {programName, nullptr};

struct Platform {
    Platform()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

QRect area(const QWidget* window)
{
    return window->screen()->availableGeometry();
}

// Where the frame's top-left corner belongs: across, the room split evenly; down, the given share.
QPoint placeFor(const QWidget* window, double down)
{
    const QRect room = area(window);
    const QSize frame = window->frameGeometry().size();
    return {room.x() + (room.width() - frame.width()) / 2,
            room.y() + int(std::lround((room.height() - frame.height()) * down))};
}

// Whether the frame lies there, within a pixel of rounding.
bool placed(const QWidget* window, double down)
{
    return (window->frameGeometry().topLeft() - placeFor(window, down)).manhattanLength() <= 2;
}

std::string where(const QWidget* window)
{
    const QRect f = window->frameGeometry();
    const QRect g = window->geometry();
    const QRect room = area(window);
    return QStringLiteral("frame %1,%2 %3x%4, client %5,%6 %7x%8, screen %9x%10")
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(room.width())
        .arg(room.height())
        .toStdString();
}

// With a window manager the frame comes some time after the window shows.
// untilFramed: where tests/wm.sh says a window manager frames the windows, wait for the
// frame. Qt may learn of a dialog's frame only when something else happens to it, so
// dialogs are checked where they are, their frame estimated from the main window's.
bool settlesAt(const QWidget* window, double down, bool untilFramed = false)
{
    const bool framed = untilFramed && qEnvironmentVariableIsSet("TUNEWICK_TEST_FRAMES");
    return QTest::qWaitFor(
        [&] {
            return window->isVisible() && (!framed || window->frameGeometry() != window->geometry())
                && placed(window, down);
        },
        10000);
}

class Placement : public testing::Test {
public:
    // What the boxes' showing left to be deleted goes with this application.
    ~Placement() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

protected:
    Placement()
    {
        // The main window, off the middle, so a box centred over it would show.
        owner.setWindowTitle(QStringLiteral("owner"));
        owner.resize(300, 200);
        owner.move(area(&owner).topLeft() + QPoint(20, 20));
        owner.show();
        owner.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    Platform platform;
    QApplication application{argc, argv};
    TempFolder folder;
    QWidget owner;
    QtDialogs dialogs{QStringLiteral("Tools")};
};

struct Box {
    const char* name;
    std::function<void(QtDialogs&, const QString&)> show;
    friend void PrintTo(const Box& box, std::ostream* os) { *os << box.name; }
};

class BoxPlacement : public Placement, public testing::WithParamInterface<Box> {};

TEST_P(BoxPlacement, SitsInTheMiddleOfTheScreenNotOverItsWindow)
{
    bool centred = false;
    std::string shown;
    whenModal([&](QWidget* box) {
        centred = settlesAt(box, 0.5);
        shown = where(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    GetParam().show(dialogs, QStringLiteral("Couldn't open x.mid"));
    EXPECT_TRUE(centred) << shown;
}

INSTANTIATE_TEST_SUITE_P(All, BoxPlacement,
                         testing::Values(Box{"Error", [](QtDialogs& d, const QString& text) { d.showError(text); }},
                                         Box{"Confirm", [](QtDialogs& d, const QString& text) { d.confirm(text); }},
                                         Box{"Warning", [](QtDialogs& d, const QString& text) { d.warn(text); }}),
                         [](const testing::TestParamInfo<Box>& info) { return std::string(info.param.name); });

QLabel* textOf(QWidget* box)
{
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

TEST_F(Placement, WarningWrapsItsTextAtHalfTheScreenWidth)
{
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    int half = 0;
    int longWidth = 0;
    int longHeight = 0;
    int lineHeight = 0;
    whenModal([&](QWidget* box) {
        half = area(box).width() / 2;
        longWidth = textOf(box)->width();
        longHeight = textOf(box)->height();
        lineHeight = textOf(box)->fontMetrics().height();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialogs.warn(words.trimmed());
    EXPECT_LE(longWidth, half);
    // The lines are filled to within a word of the limit.
    EXPECT_GT(longWidth, half - 60);
    EXPECT_GE(longHeight, 2 * lineHeight);

    int shortHeight = 0;
    whenModal([&](QWidget* box) {
        shortHeight = textOf(box)->height();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialogs.warn(QStringLiteral("Couldn't open x.mid"));
    EXPECT_LT(shortHeight, 2 * lineHeight) << "a short text keeps to one line";
}

TEST_F(Placement, OpenDialogIsCentredAcrossAndAThirdOfTheWayDown)
{
    bool atAThird = false;
    std::string shown;
    whenModal([&](QWidget* dialog) {
        atAThird = settlesAt(dialog, 1.0 / 3);
        shown = where(dialog);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(dialogs.chooseSoundFile().has_value());
    EXPECT_TRUE(atAThird) << shown;
}

TEST(WindowPlacement, MainAndAboutWindowsAreCentredTitleBarIncluded)
{
    Platform platform;
    TempFolder folder;
    tunewick::Application application(argc, argv);
    bool mainCentred = false;
    bool aboutCentred = false;
    std::string mainShown;
    std::string aboutShown;
    QTimer::singleShot(0, [&] {
        MainWindow& form = application.mainWindow();
        mainCentred = settlesAt(&form, 0.5, true);
        mainShown = where(&form);
        whenModal([&](QWidget* about) {
            aboutCentred = settlesAt(about, 0.5, true);
            aboutShown = where(about);
            qobject_cast<QDialog*>(about)->reject();
        });
        application.aboutWindow().exec();
        // Later, so what the about window's showing left behind is cleared away first.
        QTimer::singleShot(0, &form, &QWidget::close);
    });
    EXPECT_EQ(application.run(), 0);
    EXPECT_TRUE(mainCentred) << mainShown;
    EXPECT_TRUE(aboutCentred) << aboutShown;
}

} // namespace

} // namespace tunewick
