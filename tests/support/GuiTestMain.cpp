// main() for the tests that need widgets: headless, with the program's own look.
#include "forms/ApplicationLook.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    testing::InitGoogleTest(&argc, argv);
    tunewick::prepareApplicationLook();
    QApplication application(argc, argv);
    tunewick::applyApplicationLook(application);
    return RUN_ALL_TESTS();
}
