#pragma once

class QApplication;

namespace tunewick {

// The layout is fixed in pixels and its colours are part of it: the desktop's theme, fonts
// and colours are not taken. Call before the application object is made.
void prepareApplicationLook();

// Style, palette, font and icon for every window; the tests use the same, so pixel positions match.
void applyApplicationLook(QApplication& application);

} // namespace tunewick
