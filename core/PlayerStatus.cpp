/*
 * Builds the status line from the output's problem text, where empty means that the output works.
 */
#include "core/PlayerStatus.h"

namespace tunewick {

namespace {

const QString kLoaded = QStringLiteral("Media loaded...");

} // namespace

PlayerStatus statusAfterOpening(const QString& outputProblem)
{
    if (outputProblem.isEmpty())
        return {kLoaded, false};
    // The file did open, yet the whole line counts as a problem, because nothing can be heard
    // until the output works.
    return {kLoaded + u' ' + outputProblem, true};
}

PlayerStatus statusAfterFailedOpen()
{
    return {QStringLiteral("No media loaded!"), true};
}

PlayerStatus statusOfOutput(const QString& outputProblem)
{
    if (outputProblem.isEmpty())
        return {kLoaded, false};
    return {outputProblem, true};
}

QString openFailureWarning(const QString& playerError)
{
    return playerError.isEmpty() ? QStringLiteral("Unknown error code") : playerError;
}

} // namespace tunewick
