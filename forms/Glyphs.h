#pragma once

class QIcon;
class QPixmap;

namespace tunewick {

// The program's pictures, compiled in: the 1x pixel drawings as XPM, the larger ones as PNG
// resources, which Qt reads without its image plugins.
// The 32-pixel program icon.
QPixmap applicationIcon();
// The program icon from 16 to 256 pixels, for the window and the about picture at any scale.
QIcon applicationIconSet();
QIcon folderGlyph();
QIcon greyFolderGlyph();
QIcon playGlyph();
QIcon pauseGlyph();
QIcon stopGlyph();
// The menu bar's » for the menus that do not fit, drawn at whatever size is asked: the style's
// own reads image files through Qt's image plugins at start.
QIcon moreMenusGlyph();

} // namespace tunewick
