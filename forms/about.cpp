#include "about.h"

#include "Accessibility.h"
#include "Glyphs.h"
#include "Look.h"
#include "Placement.h"
#include "Version.h"
#include "ui_about.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

namespace tunewick {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutForm>())
{
    m_ui->setupUi(this);
    // Drawn for the screen's scale, so it stays sharp at 1.5 and 2.
    m_ui->Image1->setPixmap(applicationIconSet().pixmap(QSize(32, 32), devicePixelRatioF()));
    // Designer fonts come in points; the title is 21 pixels high.
    QFont title = layoutFont(21);
    title.setBold(true);
    m_ui->Label1->setFont(title);
    m_ui->Label1->setText(QStringLiteral("Tunewick v" TUNEWICK_VERSION));
    // A title bar without buttons or menu, on a border the user can still move and resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_ui->Label4->installEventFilter(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TAboutForm::Button1Click);
    // The link from the keyboard, with the focus left on Close: a shortcut, and the press a
    // screen reader offers.
    const QKeySequence linkKey(m_ui->Label4->property("linkShortcut").toString(), QKeySequence::PortableText);
    connect(new QShortcut(linkKey, this), &QShortcut::activated, this, &TAboutForm::Label4Click);
    connect(m_ui->Label4, &QLabel::linkActivated, this, [this] { Label4Click(); });
    installAccessibility(*this);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::setVisible(bool visible)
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

QString TAboutForm::homePage() const
{
    return m_ui->Label4->text();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->Label4
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return QDialog::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            m_linkPressed = true;
        } else {
            // The label keeps the mouse from the press on, wherever the release happens.
            const bool clicked = m_linkPressed && m_ui->Label4->rect().contains(mouse->position().toPoint());
            m_linkPressed = false;
            if (clicked)
                Label4Click();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    // No button is the cancel button: Esc leaves the window open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutForm::Button1Click()
{
    reject();
}

void TAboutForm::Label4Click()
{
    // The link opens the address it shows. Whether a browser opened is not looked at: with
    // none, the window just closes.
    QDesktopServices::openUrl(QUrl(homePage()));
    Button1Click();
}

} // namespace tunewick
