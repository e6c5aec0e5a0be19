#include "forms/Accessibility.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVariant>

namespace tunewick {

namespace {

// Drawn behind a later sibling that covers all of it, a control is out of sight and out of reach.
bool covered(const QWidget* widget)
{
    const QObjectList& siblings = widget->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        if (above != nullptr && !above->isHidden() && above->geometry().contains(widget->geometry()))
            return true;
    }
    return false;
}

// A bevel: a frame with neither a name nor anything in it.
bool drawingOnly(const QWidget* widget)
{
    return widget->metaObject() == &QFrame::staticMetaObject && widget->accessibleName().isEmpty()
        && widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// A window or frame whose children are only the controls a user can see: not hidden, not of zero
// size, not covered.
class ShownChildren : public QAccessibleWidget {
public:
    ShownChildren(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // A window's caption may be padded with spaces, as the main window's is; its name is not.
    QString text(QAccessible::Text kind) const override { return QAccessibleWidget::text(kind).trimmed(); }

    int childCount() const override { return static_cast<int>(shown().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = shown();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child == nullptr ? -1 : static_cast<int>(shown().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> shown() const
    {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !child->isHidden() && !child->size().isEmpty()
                && !covered(child) && !drawingOnly(child))
                children << child;
        }
        return children;
    }
};

// A copy of a button that does nothing: no action, and never available.
class InertButton : public QAccessibleWidget {
public:
    explicit InertButton(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = true;
        state.focusable = false;
        return state;
    }

    QStringList actionNames() const override { return {}; }
};

// A label that opens an address: pressed through the label's linkActivated(), with the
// keyboard shortcut the window names in its linkShortcut property.
class LinkLabel : public QAccessibleWidget {
public:
    explicit LinkLabel(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return qobject_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        // Queued: the window it opens from closes, and the reader's call must return first.
        auto* label = qobject_cast<QLabel*>(widget());
        if (action == pressAction())
            QMetaObject::invokeMethod(
                label, [label] { emit label->linkActivated(label->text()); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        const QString shortcut = widget()->property(widgetProperty::kLinkShortcut).toString();
        return action == pressAction() && !shortcut.isEmpty() ? QStringList{shortcut} : QStringList{};
    }
};

// A label that tells the state of things, marked by its status property: a status that is
// read out when it changes (QLabel::setText sends the change of name).
class StatusLabel : public QAccessibleWidget {
public:
    explicit StatusLabel(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return qobject_cast<QLabel*>(widget())->text().trimmed();
        return QAccessibleWidget::text(kind);
    }
};

// A message told once, as a notification is: never seen, named by the message, and shown to
// the screen reader alone each time there is one. A screen reader reads a notification as it
// shows, where the change of a status it is not on says nothing.
class Announcement : public QAccessibleWidget {
public:
    explicit Announcement(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? widget()->accessibleName() : QString();
    }
};

// Tells a screen reader when the window's caption, and so its name, changes.
class CaptionWatcher : public QObject {
    Q_OBJECT

public:
    explicit CaptionWatcher(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowTitleChange) {
            QAccessibleEvent changed(watched, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
        return QObject::eventFilter(watched, event);
    }
};

constexpr char kRoleProperty[] = "tunewickShownChildrenRole";
constexpr char kAnnouncementName[] = "announcement";

enum class Kind { QtsOwn, ShownChildren, Group, Inert, Link, Status, Announcement };

Kind kindOf(const QWidget* widget)
{
    if (widget->objectName() == QLatin1String(kAnnouncementName) && !widget->isWindow())
        return Kind::Announcement;
    if (widget->property(kRoleProperty).isValid())
        return Kind::ShownChildren;
    // A named frame; a label is a frame too, but not this one.
    if (widget->metaObject() == &QFrame::staticMetaObject && !widget->accessibleName().isEmpty())
        return Kind::Group;
    if (qobject_cast<const QToolButton*>(widget) != nullptr && widget->property(widgetProperty::kInert).toBool())
        return Kind::Inert;
    if (qobject_cast<const QLabel*>(widget) != nullptr && widget->property(widgetProperty::kLinkShortcut).isValid())
        return Kind::Link;
    if (qobject_cast<const QLabel*>(widget) != nullptr && widget->property(widgetProperty::kStatus).toBool())
        return Kind::Status;
    return Kind::QtsOwn;
}

QAccessibleInterface* accessibleFor(const QString& /*className*/, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    switch (kindOf(widget)) {
    case Kind::ShownChildren:
        return new ShownChildren(widget, static_cast<QAccessible::Role>(widget->property(kRoleProperty).toInt()));
    case Kind::Group:
        return new ShownChildren(widget, QAccessible::Grouping);
    case Kind::Inert:
        return new InertButton(widget);
    case Kind::Link:
        return new LinkLabel(widget);
    case Kind::Status:
        return new StatusLabel(widget);
    case Kind::Announcement:
        return new Announcement(widget);
    case Kind::QtsOwn:
        break;
    }
    return nullptr;
}

} // namespace

void installAccessibility(QWidget& window)
{
    QAccessible::removeFactory(accessibleFor);
    QAccessible::installFactory(accessibleFor);
    if (window.findChild<CaptionWatcher*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new CaptionWatcher(window);
    // Qt makes a label's interface as the label is made, before the form's properties say
    // what it is: those made too early are made again.
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets << &window;
    for (QWidget* widget : widgets)
        if (kindOf(widget) != Kind::QtsOwn)
            QAccessible::deleteAccessibleInterface(
                QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

void announce(QWidget& window, const QString& message)
{
    // Made only once a screen reader listens.
    if (!QAccessible::isActive())
        return;
    auto* announcement = window.findChild<QWidget*>(QLatin1String(kAnnouncementName), Qt::FindDirectChildrenOnly);
    if (announcement == nullptr) {
        announcement = new QWidget(&window);
        announcement->setObjectName(QLatin1String(kAnnouncementName));
        announcement->hide();
    }
    // Said again, the same message is told again.
    announcement->setAccessibleName(QString());
    announcement->setAccessibleName(message);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void setShownChildrenRole(QWidget& widget, QAccessible::Role role)
{
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace tunewick

#include "Accessibility.moc"
