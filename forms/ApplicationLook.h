#pragma once

class QApplication;
class QFont;

namespace tunewick {

// The layout is fixed in pixels and its colours are part of it: the desktop's theme, fonts
// and colours are not taken. Call before the application object is made.
void prepareApplicationLook();

// The sans serif with Arial's metrics that the layout's captions are sized for, at a height
// in pixels (the layout is drawn in pixels, not points).
QFont layoutFont(int pixelSize);

// Style, palette, font and icon for every window; the tests use the same, so pixel positions match.
void applyApplicationLook(QApplication& application);

} // namespace tunewick
