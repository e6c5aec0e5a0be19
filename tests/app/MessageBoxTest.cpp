/*
 * Checks that the error, confirm and warning boxes show their text literally, markup included.
 * Each Box case wraps one QtDialogs call that blocks until its box is answered. The fixture's show
 * therefore arranges the look at the box first and then makes the call.
 */
#include "app/QtDialogs.h"

#include "tests/support/OwnApplication.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tunewick {

namespace {

struct Box {
    const char* name;
    std::function<void(QtDialogs&, const QString&)> show;
    friend void PrintTo(const Box& box, std::ostream* os) { *os << box.name; }
};

class MessageBoxes : public testing::TestWithParam<Box> {
protected:
    // Shows the box with the text and hands it to look before it is answered.
    void show(const QString& text, const std::function<void(QMessageBox*)>& look)
    {
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            EXPECT_NE(box, nullptr);
            if (box)
                look(box);
            // Sent even if the cast failed, because the blocked call would otherwise never return.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        GetParam().show(dialogs, text);
    }
    // Finds the text by the object name Qt gives it inside a QMessageBox.
    static QLabel* label(QMessageBox* box) { return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

    OwnApplication own;
    QtDialogs dialogs{QStringLiteral("Tools")};
};

TEST_P(MessageBoxes, ShowTheirTextAsPlainText)
{
    // Starts as a value the test does not accept, so it cannot pass unless the box was looked at.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    // The unclosed tag would vanish from view if the label took the text for HTML.
    show(QStringLiteral("Couldn't open <b>loud.mid"), [&](QMessageBox* box) {
        format = label(box)->textFormat();
        shown = label(box)->text();
    });
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, "Couldn't open <b>loud.mid");
}

INSTANTIATE_TEST_SUITE_P(All, MessageBoxes,
                         testing::Values(Box{"Error", [](QtDialogs& d, const QString& text) { d.showError(text); }},
                                         Box{"Confirm", [](QtDialogs& d, const QString& text) { d.confirm(text); }},
                                         Box{"Warning", [](QtDialogs& d, const QString& text) { d.warn(text); }}),
                         [](const testing::TestParamInfo<Box>& info) { return std::string(info.param.name); });

} // namespace

} // namespace tunewick
