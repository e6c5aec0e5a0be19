#include "QtDialogs.h"

#include "ModalCloser.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

int argc = 1;
char programName[] = "dialogs";
char* argv[] = {programName, nullptr};

struct Headless {
    Headless() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
};

class RealDialogs : public testing::Test {
protected:
    Headless headless;
    QApplication application{argc, argv};
    QtDialogs dialogs{QStringLiteral("Tools")};
};

TEST_F(RealDialogs, ErrorBoxHasTheStopIconAnOkButtonAndTheApplicationTitle)
{
    ModalCloser closer(QMessageBox::Ok);
    dialogs.showError(QStringLiteral("Cannot open file /x/twpref.dat."));
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0].title, "Tools");
    EXPECT_EQ(closer.seen[0].text, "Cannot open file /x/twpref.dat.");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(closer.seen[0].buttons, QMessageBox::Ok);
}

TEST_F(RealDialogs, ConfirmAsksWithYesAsTheDefault)
{
    ModalCloser closer(QMessageBox::Yes);
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("Go on ?")));
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(closer.seen[0].title, "Confirm");
    EXPECT_EQ(closer.seen[0].text, "Go on ?");
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(closer.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(closer.seen[0].defaultButton, QMessageBox::Yes);
}

TEST_F(RealDialogs, ConfirmAnswersNoToNoAndToEscape)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::NoButton}) {
        ModalCloser closer(answer);
        EXPECT_FALSE(dialogs.confirm(QStringLiteral("Go on ?"))) << "answer " << answer;
        EXPECT_EQ(closer.seen.size(), 1);
    }
}

} // namespace
