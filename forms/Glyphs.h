#pragma once

class QIcon;
class QPixmap;

namespace tunewick {

// The program's pictures, compiled in: reading them needs neither the resource system nor
// Qt's image plugins, which would cost start-up time.
QPixmap applicationIcon();
QIcon folderGlyph();
QIcon greyFolderGlyph();
QIcon playGlyph();
QIcon pauseGlyph();
QIcon stopGlyph();

} // namespace tunewick
