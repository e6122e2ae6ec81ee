#include "ui/widgets/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace zarvo {

namespace {

bool holdsValue(const QWidget *w)
{
    // A scroll bar is a slider too, but turning the wheel over it is how people scroll.
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractSlider *>(w) && !w->inherits("QScrollBar"));
}

// The value control the widget is, or belongs to (the line edit of a spin box or an editable combo box).
QWidget *valueControl(QWidget *widget)
{
    if (holdsValue(widget))
        return widget;
    QWidget *parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent && holdsValue(parent) ? parent : nullptr;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Polish) {
            // A wheel turn would give such a control the focus before anyone can tell it was not meant for it.
            auto *widget = static_cast<QWidget *>(watched);
            if (holdsValue(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *control = valueControl(static_cast<QWidget *>(watched));
        if (!control || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
            return false;
        // Not for this control: the event goes on to its parents, unaccepted.
        event->ignore();
        return true;
    }
};

} // namespace

void installWheelGuard()
{
    static const QString name = QStringLiteral("zarvo.wheelGuard");
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new WheelGuard(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}

} // namespace zarvo
