#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>

namespace tunewick {

// The window's control of that name; a missing one fails loudly.
template <typename T = QWidget>
T* control(QWidget* window, const char* name)
{
    auto* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return found;
}

// Clicks the window where a user would: the click lands on whatever shows at that point.
QWidget* clickAt(QWidget* window, QPoint point);

// Runs act on the first modal window that shows, from inside its event loop, once it is the
// active window with its focus set.
void whenModal(std::function<void(QWidget*)> act);

} // namespace tunewick
