#include "ui/widgets/dialog_scrim.h"

#include "ui/widgets/app_style.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace zarvo {

namespace {

const QString kScrimName = QStringLiteral("dialogScrim");
// How far a dialog's shadow reaches beyond its edge, and how far it falls below it.
constexpr int kShadowReach = 18;
constexpr int kShadowDrop = 6;

// The window a dialog was opened from, or null for one without a parent.
QWidget *ownerOf(const QWidget *window)
{
    QWidget *parent = window->parentWidget();
    return parent ? parent->window() : nullptr;
}

bool isFrame(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

bool isOpenModal(const QWidget *widget)
{
    return isFrame(widget) && widget->isVisible() && widget->isModal();
}

// The veil over one window: the scrim colour over all of it and the shadows of the dialogs standing right over it.
// It takes no input and no focus; the modal dialog already keeps both from the window.
class Scrim : public QWidget {
public:
    explicit Scrim(QWidget *window) : QWidget(window)
    {
        setObjectName(kScrimName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

    void setDialogs(std::vector<QPointer<QWidget>> dialogs)
    {
        m_dialogs = std::move(dialogs);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            // A part added to the window later (a page, a message) stays under the veil.
            else if (event->type() == QEvent::ChildAdded)
                QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &colors = appThemeInForce().colors;
        QPainter painter(this);
        QColor veil = colors.scrim;
        // A dark page needs a deeper veil to look darker at all.
        veil.setAlphaF(colors.dark ? 0.6 : 0.36);
        painter.fillRect(rect(), veil);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor shade = colors.shadow;
        shade.setAlpha(5);
        painter.setBrush(shade);
        for (const QPointer<QWidget> &dialog : m_dialogs) {
            if (!dialog || !dialog->isVisible())
                continue;
            const QRect frame = dialog->frameGeometry();
            const QRectF box(mapFromGlobal(frame.topLeft()), frame.size());
            // Rings of shade laid one inside the other: darkest at the edge, fading outwards.
            for (int ring = kShadowReach; ring > 0; --ring)
                painter.drawRoundedRect(box.adjusted(-ring, -ring + kShadowDrop, ring, ring + kShadowDrop), ring, ring);
        }
    }

private:
    std::vector<QPointer<QWidget>> m_dialogs;
};

Scrim *scrimOf(const QWidget *window)
{
    // A window being destroyed holds nulls in place of the children it has deleted already.
    for (QObject *child : window->children()) {
        if (child && child->objectName() == kScrimName && child->isWidgetType())
            return static_cast<Scrim *>(child);
    }
    return nullptr;
}

// Watches windows showing, hiding and moving, and lays the veils where modal dialogs stand.
class ScrimWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->objectName() == kScrimName)
            return false;
        if (type == QEvent::Show || type == QEvent::Hide)
            refresh();
        else if (widget->isModal() && widget->isVisible())
            // A dialog moved or changed size: its shadow follows.
            if (QWidget *owner = ownerOf(widget))
                if (Scrim *scrim = scrimOf(owner))
                    scrim->update();
        return false;
    }

private:
    void refresh()
    {
        if (m_refreshing)
            return;
        m_refreshing = true;
        // Every window behind an open modal dialog, with the dialogs whose shadows fall on it.
        std::map<QWidget *, std::vector<QPointer<QWidget>>> behind;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *dialog : windows) {
            if (!isOpenModal(dialog))
                continue;
            QWidget *owner = ownerOf(dialog);
            if (!owner) {
                // A dialog of the whole application stands over every window.
                for (QWidget *window : windows)
                    if (window != dialog && isFrame(window) && window->isVisible() && !window->isModal())
                        behind[window];
                continue;
            }
            behind[owner].emplace_back(dialog);
            for (QWidget *further = ownerOf(owner); further; further = ownerOf(further))
                behind[further];
        }
        for (QWidget *window : windows) {
            Scrim *scrim = scrimOf(window);
            const auto found = behind.find(window);
            if (found == behind.end() || !window->isVisible()) {
                if (scrim) {
                    scrim->hide();
                    scrim->deleteLater();
                    scrim->setObjectName(QString());
                }
                continue;
            }
            if (!scrim)
                scrim = new Scrim(window);
            scrim->raise();
            scrim->setDialogs(found->second);
        }
        m_refreshing = false;
    }

    bool m_refreshing = false;
};

} // namespace

void installDialogScrims()
{
    static QPointer<ScrimWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ScrimWatcher(qApp);
    qApp->installEventFilter(watcher);
}

QWidget *scrimOver(const QWidget *window)
{
    return window ? scrimOf(window) : nullptr;
}

} // namespace zarvo
