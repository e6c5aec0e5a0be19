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

namespace {

// The pixel drawing at 1x, compiled in; the 2x and 3x drawings of the same picture from the
// resources, for screens scaled up.
QIcon glyph(const char* const* pixels, const QString& name)
{
    QIcon icon{QPixmap(pixels)};
    for (int scale : {2, 3})
        icon.addFile(QStringLiteral(":/icons/%1@%2x.png").arg(name).arg(scale), QSize(16, 16) * scale);
    return icon;
}

} // namespace

QPixmap applicationIcon()
{
    return QPixmap(xpm::tunewick);
}

QIcon applicationIconSet()
{
    QIcon icon(applicationIcon());
    for (int size : {16, 24, 48, 64, 96, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tunewick-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon folderGlyph()
{
    return glyph(xpm::folder, QStringLiteral("folder"));
}

QIcon greyFolderGlyph()
{
    return glyph(xpm::folder_grey, QStringLiteral("folder-grey"));
}

QIcon playGlyph()
{
    return glyph(xpm::play, QStringLiteral("play"));
}

QIcon pauseGlyph()
{
    return glyph(xpm::pause, QStringLiteral("pause"));
}

QIcon stopGlyph()
{
    return glyph(xpm::stop, QStringLiteral("stop"));
}

} // namespace tunewick
