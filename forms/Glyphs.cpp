#include "Glyphs.h"

#include <QIcon>
#include <QPixmap>

namespace xpm {
#include "folder-grey.xpm"
#include "folder.xpm"
#include "pause.xpm"
#include "play.xpm"
#include "stop.xpm"
#include "tunewick.xpm"
} // namespace xpm

namespace tunewick {

QPixmap applicationIcon()
{
    return QPixmap(xpm::tunewick);
}

QIcon folderGlyph()
{
    return QIcon(QPixmap(xpm::folder));
}

QIcon greyFolderGlyph()
{
    return QIcon(QPixmap(xpm::folder_grey));
}

QIcon playGlyph()
{
    return QIcon(QPixmap(xpm::play));
}

QIcon pauseGlyph()
{
    return QIcon(QPixmap(xpm::pause));
}

QIcon stopGlyph()
{
    return QIcon(QPixmap(xpm::stop));
}

} // namespace tunewick
