#pragma once

#include <QAccessible>

class QWidget;

namespace tunewick {

// What a screen reader is told about the two windows beyond Qt's own: the frames are named
// groups, controls covered or hidden are left out, the inert greyed folder button is an
// unavailable button, the about window's address a link, a label with the status property a
// status, and a change of caption a change of the window's name. Called on each window once
// its form is set up; calling it again does no harm.
void installAccessibility(QWidget& window);

// Tells a screen reader the message once, as a notification of the window that it reads at
// once (an export that started, ended or failed, the status after an open), whatever has the
// focus. The message is not shown.
void announce(QWidget& window, const QString& message);

// The dynamic properties the forms' .ui files give a widget to say what it is beyond its class.
namespace widgetProperty {
inline constexpr char kInert[] = "inert";               // a button's copy that does nothing
inline constexpr char kLinkShortcut[] = "linkShortcut"; // a label that opens an address: its key
inline constexpr char kStatus[] = "status";             // a label that tells the state of things
} // namespace widgetProperty

// A window, client area or tool bar whose interface lists only the children a user can see;
// set before installAccessibility.
void setShownChildrenRole(QWidget& widget, QAccessible::Role role);

} // namespace tunewick
