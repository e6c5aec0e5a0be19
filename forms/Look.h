#pragma once

class QApplication;

// Style, font and icon for every window; the tests use the same, so pixel positions match.
void applyApplicationLook(QApplication& application);
