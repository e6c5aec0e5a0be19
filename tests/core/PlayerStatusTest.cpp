// What the player's status line and its warning say after each outcome.
#include "core/PlayerStatus.h"

#include <gtest/gtest.h>

namespace tunewick {

namespace {

TEST(PlayerStatus, SaysWhatHappenedAndWhetherItIsAProblem)
{
    const QString noSound = QStringLiteral("No sound: no server, card failed");
    EXPECT_EQ(statusAfterOpening({}), (PlayerStatus{"Media loaded...", false}));
    // Loaded all the same: the file plays once the output works.
    EXPECT_EQ(statusAfterOpening(noSound), (PlayerStatus{"Media loaded... No sound: no server, card failed", true}));
    EXPECT_EQ(statusAfterFailedOpen(), (PlayerStatus{"No media loaded!", true}));
    EXPECT_EQ(statusOfOutput(noSound), (PlayerStatus{noSound, true}));
    EXPECT_EQ(statusOfOutput({}), (PlayerStatus{"Media loaded...", false}));
}

TEST(PlayerStatus, AFailedOpenWarnsWithThePlayersReasonOrAStandIn)
{
    EXPECT_EQ(openFailureWarning(QStringLiteral("a.mid is damaged")), "a.mid is damaged");
    EXPECT_EQ(openFailureWarning({}), "Unknown error code");
}

} // namespace

} // namespace tunewick
