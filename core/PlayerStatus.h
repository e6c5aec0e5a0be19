#pragma once

#include <QString>

namespace tunewick {

// What the player's status line says, and whether it tells of a problem (the window shows those
// in red, the others in blue).
struct PlayerStatus {
    QString text;
    bool problem = false;
    friend bool operator==(const PlayerStatus&, const PlayerStatus&) = default;
};

// A sound file opened: loaded, followed by why nothing can be heard when the output fails.
PlayerStatus statusAfterOpening(const QString& outputProblem);
// A sound file that could not be opened.
PlayerStatus statusAfterFailedOpen();
// The output went away, or works again, while a file is open: only the reason, or loaded.
PlayerStatus statusOfOutput(const QString& outputProblem);
// The warning for a file that could not be opened: the player's reason, or a stand-in when it
// gave none.
QString openFailureWarning(const QString& playerError);

} // namespace tunewick
