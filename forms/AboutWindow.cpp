#include "forms/AboutWindow.h"

#include "forms/Accessibility.h"
#include "forms/ApplicationLook.h"
#include "forms/Frame.h"
#include "forms/Glyphs.h"
#include "forms/Placement.h"
#include "resources/Version.h"
#include "ui_AboutWindow.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

namespace tunewick {

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutWindow>())
{
    m_ui->setupUi(this);
    // Drawn for the screen's scale, so it stays sharp at 1.5 and 2.
    m_ui->iconLabel->setPixmap(applicationIconSet().pixmap(QSize(32, 32), devicePixelRatioF()));
    // Designer fonts come in points; the title is 21 pixels high.
    QFont title = layoutFont(21);
    title.setBold(true);
    m_ui->titleLabel->setFont(title);
    m_ui->titleLabel->setText(QStringLiteral("Tunewick v" TUNEWICK_VERSION));
    // A title bar without buttons or menu, on a border the user can still move and resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    keepFrame(*this, Frame::TitleOnly);
    m_ui->homePageLink->installEventFilter(this);
    if (parent != nullptr)
        parent->installEventFilter(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &AboutWindow::closeWindow);
    // The link from the keyboard, with the focus left on Close: a shortcut, and the press a
    // screen reader offers.
    const QKeySequence linkKey(m_ui->homePageLink->property(widgetProperty::kLinkShortcut).toString(),
                               QKeySequence::PortableText);
    connect(new QShortcut(linkKey, this), &QShortcut::activated, this, &AboutWindow::openHomePage);
    connect(m_ui->homePageLink, &QLabel::linkActivated, this, [this] { openHomePage(); });
    installAccessibility(*this);
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::setVisible(bool visible)
{
    if (!visible) {
        if (isVisible())
            m_lastGeometry = saveGeometry();
    } else if (m_lastGeometry.isEmpty()) {
        // The first showing: labels size themselves to their text and the image to its picture
        // (measured only now, so start-up loads no font it does not show), centred on the screen.
        for (QLabel* label : findChildren<QLabel*>())
            label->adjustSize();
        placeOnScreen(this);
    } else {
        restoreGeometry(m_lastGeometry);
    }
    // Either way the dialog counts as placed, and does not centre itself over the active window.
    QDialog::setVisible(visible);
}

QString AboutWindow::homePage() const
{
    return m_ui->homePageLink->text();
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::WindowStateChange)
        keepWithOwner();
    if (watched == m_ui->homePageLink
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return QDialog::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            m_linkPressed = true;
        } else {
            // The label keeps the mouse from the press on, wherever the release happens.
            const bool clicked = m_linkPressed && m_ui->homePageLink->rect().contains(mouse->position().toPoint());
            m_linkPressed = false;
            if (clicked)
                openHomePage();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Esc leaves the window open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        keepWithOwner();
    QDialog::changeEvent(event);
}

void AboutWindow::keepWithOwner()
{
    // Minimised alone, the modal window would leave the main window up but dead to clicks. A
    // window manager that minimises the two together tells of the main window's state as well,
    // so it is looked at once both have been told.
    QTimer::singleShot(0, this, [this] {
        const QWidget* owner = parentWidget();
        if (owner != nullptr && isVisible() && isMinimized() && !owner->isMinimized())
            showNormal();
    });
}

void AboutWindow::closeWindow()
{
    reject();
}

void AboutWindow::openHomePage()
{
    // The link opens the address it shows. Whether a browser opened is not looked at: with
    // none, the window just closes.
    QDesktopServices::openUrl(QUrl(homePage()));
    closeWindow();
}

} // namespace tunewick
