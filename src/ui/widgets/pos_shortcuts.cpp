#include "ui/widgets/pos_shortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

PosShortcuts::PosShortcuts(ShortcutsNotifier &settings, Callbacks callbacks, QWidget *child, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_callbacks(std::move(callbacks))
{
    setObjectName(u"PosShortcuts"_qs);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    rebind();
    connect(&m_settings, &LiveBase::changed, this, &PosShortcuts::rebind);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // After the focus change has settled (a closing dialog hands the focus back first).
        QTimer::singleShot(0, this, &PosShortcuts::reclaimFocus);
    });
}

void PosShortcuts::rebind()
{
    for (QShortcut *shortcut : m_shortcuts)
        delete shortcut;
    m_shortcuts.clear();
    const ShortcutSettings &settings = m_settings.state();
    if (!settings.enabled)
        return;
    for (const auto &[action, callback] : m_callbacks) {
        const std::optional<KeyCombo> combo = settings.of(action);
        if (!callback || !combo)
            continue;
        // Qt matches the modifiers exactly: Ctrl+Shift+R does not fire Ctrl+R, nor Meta+F2 fire F2.
        Qt::KeyboardModifiers modifiers;
        if (combo->ctrl)
            modifiers |= Qt::ControlModifier;
        if (combo->shift)
            modifiers |= Qt::ShiftModifier;
        if (combo->alt)
            modifiers |= Qt::AltModifier;
        auto *shortcut = new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key(combo->key))), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, callback);
        m_shortcuts.push_back(shortcut);
    }
}

void PosShortcuts::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &PosShortcuts::reclaimFocus);
}

void PosShortcuts::reclaimFocus()
{
    if (!isVisible() || !window()->isActiveWindow() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // A button outside the screen held down (a message's action, an overlay's button) keeps the focus until its
    // release has clicked it.
    if (const auto *button = qobject_cast<const QAbstractButton *>(focus); button && button->isDown()) {
        reclaimAfterRelease();
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void PosShortcuts::reclaimAfterRelease()
{
    if (m_awaitingRelease)
        return;
    m_awaitingRelease = true;
    qApp->installEventFilter(this);
}

bool PosShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_awaitingRelease && (type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd ||
                              type == QEvent::TouchCancel || type == QEvent::KeyRelease)) {
        m_awaitingRelease = false;
        qApp->removeEventFilter(this);
        // After the release has done its work (the button's click).
        QTimer::singleShot(0, this, &PosShortcuts::reclaimFocus);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zarvo
