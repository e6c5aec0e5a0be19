#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace tunewick {

// The window manager's close request for a window under a modal dialog, which Qt drops, passed
// on as close() while this lives: on X11, where the request is a WM_DELETE_WINDOW message.
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    explicit CloseRequestWatch(QWidget& window);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
};

} // namespace tunewick
