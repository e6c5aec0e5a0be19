#include "sound/FluidSynth.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tunewick {

namespace {

// The synthesizer loads on a worker thread while SDL's audio thread reads its hints: a setenv
// there could free the environment under that getenv.
TEST(SynthLoading, LeavesTheEnvironmentAlone)
{
    const QStringList before = QProcessEnvironment::systemEnvironment().toStringList();
    fluidSynth();
    EXPECT_EQ(QProcessEnvironment::systemEnvironment().toStringList(), before);
}

} // namespace

} // namespace tunewick
