#pragma once

#include <QString>

class QLineEdit;
class QMimeData;

namespace tunewick {

// What a paste or a drop puts into a text field of ours: the data's plain text, or nothing when
// there is no data, no text, or the clipboard has no owner. Every text field takes pastes
// through here. Qt 6.4 reads the first format of the data without asking whether it has one
// (QTBUG-110070, fixed in 6.4.3 and 6.5.0), and a clipboard without owner has none: Ctrl+V then
// crashed.
QString pastableText(const QMimeData* data);

// What a paste or a drop puts into the Html code box: pastableText, or, where the data holds
// HTML and no plain text at all, the HTML source as it is: the box holds markup as text.
QString pastableMarkup(const QMimeData* data);

// Makes the line edit's Ctrl+V paste pastableText of the clipboard, as Qt's own paste would.
void guardPaste(QLineEdit& edit);

} // namespace tunewick
