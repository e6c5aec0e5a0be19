#include "forms/Glyphs.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

namespace xpm {
#include "resources/folder-grey.xpm"
#include "resources/folder.xpm"
#include "resources/pause.xpm"
#include "resources/play.xpm"
#include "resources/stop.xpm"
#include "resources/tunewick.xpm"
} // namespace xpm

namespace tunewick {

namespace {

// Read as PNG and nothing else: left to guess, even told the format, Qt's reader loads every
// image plugin it has to ask them about the file.
QPixmap readPng(const QString& file)
{
    QImageReader reader(file, "PNG");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// A picture drawn at several pixel sizes: the 1x pixel drawing compiled in, the others read
// from the resources only when a screen asks for them, so a start at 1x reads none.
class DrawnIcon : public QIconEngine {
public:
    // file: the resource of a size, %1 standing for its size in pixels, or for its scale with
    // byScale.
    DrawnIcon(const char* const* pixels, QString file, QList<int> sizes, bool byScale)
        : m_base(pixels)
        , m_file(std::move(file))
        , m_sizes(std::move(sizes))
        , m_byScale(byScale)
    {
        m_sizes << m_base.width();
        std::sort(m_sizes.begin(), m_sizes.end());
    }

    QIconEngine* clone() const override { return new DrawnIcon(*this); }

    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        QList<QSize> sizes;
        for (int size : m_sizes)
            sizes << QSize(size, size);
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        return m_base.size().scaled(size, Qt::KeepAspectRatio).boundedTo(size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/, qreal scale) override
    {
        // Qt asks in device pixels.
        const int wanted = std::max(size.width(), size.height());
        QPixmap chosen = drawing(wanted);
        if (chosen.width() != wanted)
            chosen = chosen.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        chosen.setDevicePixelRatio(scale);
        // Qt greys a disabled button's glyph from the coloured one.
        return mode == QIcon::Disabled
            ? QIcon(chosen).pixmap(chosen.deviceIndependentSize().toSize(), scale, QIcon::Disabled)
            : chosen;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

private:
    // The drawing for a size: the smallest one as large, or else the largest.
    QPixmap drawing(int pixels)
    {
        const auto larger
            = std::find_if(m_sizes.cbegin(), m_sizes.cend(), [pixels](int size) { return size >= pixels; });
        const int size = larger == m_sizes.cend() ? m_sizes.constLast() : *larger;
        if (size == m_base.width())
            return m_base;
        auto found = m_loaded.find(size);
        if (found == m_loaded.end())
            found = m_loaded.emplace(size, readPng(m_file.arg(m_byScale ? size / m_base.width() : size))).first;
        return found->second;
    }

    QPixmap m_base;
    QString m_file;
    QList<int> m_sizes;
    bool m_byScale;
    std::map<int, QPixmap> m_loaded;
};

// Two chevrons pointing right, in the text colour, drawn for the size asked.
class ChevronsIcon : public QIconEngine {
public:
    QIconEngine* clone() const override { return new ChevronsIcon(*this); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        QPen pen(mode == QIcon::Disabled ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black), std::max(1.0, side / 10));
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(pen);
        for (const qreal left : {0.25, 0.5}) {
            const QPointF arrow[] = {{box.x() + box.width() * left, box.y() + box.height() * 0.3},
                                     {box.x() + box.width() * (left + 0.2), box.y() + box.height() * 0.5},
                                     {box.x() + box.width() * left, box.y() + box.height() * 0.7}};
            painter->drawPolyline(arrow, 3);
        }
        painter->restore();
    }
};

QIcon glyph(const char* const* pixels, const char* name)
{
    return QIcon(new DrawnIcon(pixels, QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral("@%1x.png"),
                               {32, 48}, true));
}

} // namespace

QPixmap applicationIcon()
{
    return QPixmap(xpm::tunewick);
}

QIcon applicationIconSet()
{
    return QIcon(
        new DrawnIcon(xpm::tunewick, QStringLiteral(":/icons/tunewick-%1.png"), {16, 24, 48, 64, 96, 128, 256}, false));
}

QIcon folderGlyph()
{
    return glyph(xpm::folder, "folder");
}

QIcon greyFolderGlyph()
{
    return glyph(xpm::folder_grey, "folder-grey");
}

QIcon playGlyph()
{
    return glyph(xpm::play, "play");
}

QIcon pauseGlyph()
{
    return glyph(xpm::pause, "pause");
}

QIcon stopGlyph()
{
    return glyph(xpm::stop, "stop");
}

QIcon moreMenusGlyph()
{
    return QIcon(new ChevronsIcon);
}

} // namespace tunewick
