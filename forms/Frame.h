#pragma once

class QWidget;

namespace tunewick {

// What a window's frame offers. Told to the window manager in the Motif hints with the
// decorations as well as the functions: Qt gives a title bar without buttons the functions
// alone, and a window manager that draws by the decorations then draws every button.
enum class Frame {
    // A fixed window: a title bar with the system menu and the close box only.
    MenuAndClose,
    // A title bar with no menu and no buttons, on a border that moves and resizes.
    TitleOnly,
};

// Sets the hints each time the window is shown, before it is mapped, on X11 only.
void keepFrame(QWidget& window, Frame frame);

} // namespace tunewick
