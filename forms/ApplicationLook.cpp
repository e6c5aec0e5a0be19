#include "forms/ApplicationLook.h"

#include "forms/Glyphs.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tunewick {

namespace {

// Fusion with the small check and option marks the layout is drawn for: 13 pixels, no more
// than the control is high, and a 4-pixel gap before the caption, so "Full On-Line Url"
// fits its 95 pixels.
class LayoutStyle : public QProxyStyle {
public:
    LayoutStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            // The mode options are 12 pixels high: their marks shrink to fit, not to be cut.
            return widget ? std::clamp(widget->height(), 1, 13) : 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        // The menu bar asks for it as it is made, whether or not the menus fit.
        if (icon == SP_ToolBarHorizontalExtensionButton)
            return moreMenusGlyph();
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

// Gives the program icon at every size once the first window is on screen: the window system
// takes all the sizes at once, and reading them as the window was being shown held it back.
class FullIconOnceShown : public QObject {
public:
    explicit FullIconOnceShown(QApplication& application) : QObject(&application)
    {
        application.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // After the window's first paint, which the exposure starts.
            QTimer::singleShot(0, parent(), [] { QApplication::setWindowIcon(applicationIconSet()); });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QFont layoutFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

void prepareApplicationLook()
{
    QGuiApplication::setDesktopSettingsAware(false);
}

void applyApplicationLook(QApplication& application)
{
    auto* style = new LayoutStyle;
    application.setStyle(style);
    application.setPalette(style->standardPalette());
    application.setFont(layoutFont(11));
    // The 32-pixel drawing first; the larger ones once a window shows, so they cost the start
    // nothing.
    application.setWindowIcon(QIcon(applicationIcon()));
    new FullIconOnceShown(application);
}

} // namespace tunewick
