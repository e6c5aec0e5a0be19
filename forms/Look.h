#pragma once

class QApplication;

namespace tunewick {

// Style, font and icon for every window; the tests use the same, so pixel positions match.
void applyApplicationLook(QApplication& application);

} // namespace tunewick
