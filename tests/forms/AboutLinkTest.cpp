#include "forms/AboutWindow.h"

#include "tests/support/UrlRecorder.h"
#include "tests/support/Widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct Gesture {
    const char* name;
    bool press;            // the press lands on the link
    QPoint releaseOutside; // where the release lands, from the link's corner; none: on it
    bool opens;
    friend void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }
};

class AboutLink : public testing::TestWithParam<Gesture> {
public:
    AboutLink(const AboutLink&) = delete;
    AboutLink& operator=(const AboutLink&) = delete;

protected:
    AboutLink() { about.show(); }

    UrlRecorder recorder;
    AboutWindow about;
};

// The label holds the mouse from a press on: a release anywhere comes to it, and only one
// inside it is a click.
TEST_P(AboutLink, ActsOnlyOnAPressAndAReleaseBothOnIt)
{
    auto* link = control<QLabel>(&about, "homePageLink");
    const Gesture& g = GetParam();
    const QPoint inside = link->rect().center();
    if (g.press)
        QTest::mousePress(link, Qt::LeftButton, {}, inside);
    const QPoint release = g.releaseOutside.isNull() ? inside : g.releaseOutside;
    QTest::mouseRelease(link, Qt::LeftButton, {}, release);
    EXPECT_EQ(recorder.opened.size(), g.opens ? 1 : 0);
    EXPECT_EQ(about.isVisible(), !g.opens);
}

INSTANTIATE_TEST_SUITE_P(homePageLink, AboutLink,
                         testing::Values(Gesture{"Click", true, {}, true},
                                         // Released over Close, below the link.
                                         Gesture{"ReleasedOverClose", true, {200, 35}, false},
                                         Gesture{"ReleasedLeftOfIt", true, {-5, 5}, false},
                                         Gesture{"ReleaseWithoutAPress", false, {}, false}),
                         [](const testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

TEST(AboutLinkAgain, APressOutsideThenAClickStillOpensOnce)
{
    UrlRecorder recorder;
    AboutWindow about;
    about.show();
    auto* link = control<QLabel>(&about, "homePageLink");
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-20, -20));
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(recorder.opened.size(), 1);
}

} // namespace

} // namespace tunewick
