#pragma once

class QWidget;

namespace tunewick {

// Places a window in the available area of its screen, frame and title bar included:
// centred across, and down by the given share of the room left above and below (a half
// centres it). A window manager reports the frame only once the window is up, so the
// window is placed again then.
void placeOnScreen(QWidget* window, double down = 0.5);

} // namespace tunewick
