/*
 * Checks that the current style draws the marks of radio buttons and check boxes inside their
 * small controls in the main window. It asks the style for the rectangle it would use for a mark,
 * with options filled from the real widget, and compares that with the widget's own area.
 */
#include "tests/support/MainWindowDriver.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

struct MarkCase {
    const char* name;
    QStyle::SubElement mark;
    friend void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
};

class OptionMarks : public testing::TestWithParam<MarkCase> {};

// BGsound, Embed and Both are 12 pixels high: a 13-pixel mark loses its last row, more
// visibly when scaled.
TEST_P(OptionMarks, LieWithinTheirControl)
{
    MainWindowDriver w;
    QWidget* option = w.find(GetParam().name);
    QStyleOptionButton look;
    // Copies the widget's size, state and font details into the option, since the style computes
    // the mark from these.
    look.initFrom(option);
    const QRect mark = option->style()->subElementRect(GetParam().mark, &look, option);
    EXPECT_TRUE(option->rect().contains(mark))
        << "mark " << mark.x() << "," << mark.y() << " " << mark.width() << "x" << mark.height();
    // Without a lower limit, a style could pass by shrinking the mark until it fits anywhere.
    EXPECT_GE(mark.height(), 12);
    EXPECT_EQ(mark.width(), mark.height());
}

// The check box needs a different sub-element from the radio buttons, so the table names one for
// each control.
INSTANTIATE_TEST_SUITE_P(MainWindow, OptionMarks,
                         testing::Values(MarkCase{"bgsoundOption", QStyle::SE_RadioButtonIndicator},
                                         MarkCase{"embedOption", QStyle::SE_RadioButtonIndicator},
                                         MarkCase{"bothOption", QStyle::SE_RadioButtonIndicator},
                                         MarkCase{"onlineOption", QStyle::SE_RadioButtonIndicator},
                                         MarkCase{"localOption", QStyle::SE_RadioButtonIndicator},
                                         MarkCase{"includeFolderBox", QStyle::SE_CheckBoxIndicator}),
                         [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
