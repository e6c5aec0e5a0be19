#include "Look.h"

#include "Glyphs.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>

namespace tunewick {

namespace {

// Fusion with the small check and option marks the layout is drawn for: 13 pixels and a
// 4-pixel gap before the caption, so "Full On-Line Url" fits its 95 pixels.
class LayoutStyle : public QProxyStyle {
public:
    LayoutStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

} // namespace

void applyApplicationLook(QApplication& application)
{
    application.setStyle(new LayoutStyle);
    // Arial's metrics: the layout's captions are sized for an 11-pixel sans serif.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    application.setFont(font);
    // The 32-pixel drawing first; the larger ones, which the window system takes all at once,
    // once the window is up, so they cost the start nothing.
    application.setWindowIcon(QIcon(applicationIcon()));
    QTimer::singleShot(0, &application, [&application] { application.setWindowIcon(applicationIconSet()); });
}

} // namespace tunewick
