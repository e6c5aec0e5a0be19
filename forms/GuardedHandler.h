#pragma once

#include "forms/Dialogs.h"
#include "system/TextEncoding.h"

#include <exception>

namespace tunewick {

// Runs a handler and shows whatever escapes it, so no exception crosses Qt's event code.
// The handler ends where it raised; the program goes on.
template <typename Handler>
void runGuarded(Dialogs& dialogs, Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs.showError(errorText(error) + u'.');
    } catch (...) {
        dialogs.showError(QStringLiteral("Unknown error."));
    }
}

} // namespace tunewick
