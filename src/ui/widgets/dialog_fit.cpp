#include "ui/widgets/dialog_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>

namespace zarvo {

namespace {

// Left free above and below a dialog inside its window.
constexpr int kWindowMargin = 16;
// The least a body shrinks to: a few lines of the form stay in sight.
constexpr int kLeastBodyHeight = 120;
constexpr const char *kFitted = "fitsWindow";

QWidget *hostWindow(const QWidget *dialog)
{
    QWidget *parent = dialog->parentWidget();
    return parent ? parent->window() : nullptr;
}

class DialogFit : public QObject {
public:
    explicit DialogFit(QDialog *dialog) : QObject(dialog), m_dialog(dialog), m_host(hostWindow(dialog))
    {
        dialog->installEventFilter(this);
        if (m_host)
            m_host->installEventFilter(this);
    }

    // Sizes the dialog; once it stands in its place (`placed`), a change of height keeps its centre where it was and
    // it stays inside the window.
    void fit(bool placed = true)
    {
        QLayout *layout = m_dialog->layout();
        if (!layout || m_fitting)
            return;
        m_fitting = true;
        layout->activate();
        const bool shown = m_dialog->isVisible();
        const QRect before = m_dialog->frameGeometry();
        int width = m_dialog->width();
        if (!shown && !m_dialog->testAttribute(Qt::WA_Resized))
            width = std::clamp(layout->totalSizeHint().width(), m_dialog->minimumWidth(), m_dialog->maximumWidth());
        const int wanted =
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        // The window's frame around the dialog (a title bar) takes its share of the room too.
        const int frame = shown ? m_dialog->frameGeometry().height() - m_dialog->height() : 0;
        const int room = dialogRoom(m_host) - frame;
        const int height = std::max(std::min(wanted, room), m_dialog->minimumHeight());
        m_dialog->setMaximumHeight(std::max(room, m_dialog->minimumHeight()));
        if (QSize(width, height) != m_dialog->size()) {
            m_dialog->resize(width, height);
            if (shown && placed && m_dialog->frameGeometry().height() != before.height()) {
                QRect grown = m_dialog->frameGeometry();
                grown.moveCenter(QPoint(grown.center().x(), before.center().y()));
                m_dialog->move(grown.topLeft());
            }
        }
        if (shown && placed && m_host)
            keepInside();
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog) {
            // On showing, the dialog only takes its size: it centres itself over its window next (in its own show
            // event, which comes after this filter), and a move now would keep it from doing so.
            if (event->type() == QEvent::Show)
                fit(false);
            else if (event->type() == QEvent::LayoutRequest)
                fit(m_dialog->isVisible() && m_placed);
            // Once the dialog has placed itself it is brought inside the window.
            if (event->type() == QEvent::Show)
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_placed = true;
                        fit();
                    },
                    Qt::QueuedConnection);
            else if (event->type() == QEvent::Hide)
                m_placed = false;
        } else if (watched == m_host && event->type() == QEvent::Resize && m_dialog->isVisible()) {
            fit(m_placed);
        }
        return false;
    }

private:
    // A dialog that grew after it was placed, or that the system placed partly off its window, moves back over
    // the window: centred on it when it stood outside, then up (or down) until all of it is inside.
    void keepInside()
    {
        const QRect over = m_host->geometry();
        QRect frame = m_dialog->frameGeometry();
        if (frame.left() < over.left() || frame.right() > over.right())
            frame.moveLeft(over.left() + (over.width() - frame.width()) / 2);
        if (frame.bottom() > over.bottom() - kWindowMargin)
            frame.moveBottom(over.bottom() - kWindowMargin);
        if (frame.top() < over.top() + kWindowMargin)
            frame.moveTop(over.top() + kWindowMargin);
        if (frame.topLeft() != m_dialog->frameGeometry().topLeft())
            m_dialog->move(frame.topLeft());
    }

    QDialog *m_dialog;
    QPointer<QWidget> m_host;
    bool m_fitting = false;
    // Whether the dialog stands where it was shown (it has centred itself over its window).
    bool m_placed = false;
};

} // namespace

DialogBody::DialogBody(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own background shows through the body and its content.
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                 "QScrollArea > QWidget > QWidget { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setWidget(content);
    content->installEventFilter(this);
}

QSize DialogBody::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const QSize hint = content->sizeHint().expandedTo(content->minimumSize());
    // Room for the scroll bar is kept, so a body that scrolls never crops its content's side.
    const int bar = verticalScrollBar()->sizeHint().width();
    // The height is taken for the width the content has beside a scroll bar, so it is never short of a line.
    const int frame = 2 * frameWidth();
    int contentWidth = hint.width();
    if (isVisible() || testAttribute(Qt::WA_Resized))
        contentWidth = width() - bar - frame;
    else if (minimumWidth() == maximumWidth())
        contentWidth = maximumWidth() - bar - frame;
    contentWidth = std::max(contentWidth, 1);
    const int height = content->hasHeightForWidth() ? content->heightForWidth(contentWidth) : hint.height();
    return {hint.width() + bar + frame, height + frame};
}

QSize DialogBody::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {hint.width(), std::min(hint.height(), kLeastBodyHeight)};
}

void DialogBody::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The content's height follows its width (wrapped lines): a new width is a new height to ask for.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

bool DialogBody::eventFilter(QObject *watched, QEvent *event)
{
    // The content grew or shrank (a part shown or hidden): the dialog around it lays out again, at once, so that
    // a message shown in the form (an error line) is in sight as soon as it is there.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        if (QWidget *dialog = window(); dialog != this && dialog->property(kFitted).toBool()) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(dialog, &request);
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void fitDialogToWindow(QDialog *dialog)
{
    if (!dialog || dialog->property(kFitted).toBool())
        return;
    dialog->setProperty(kFitted, true);
    auto *fit = new DialogFit(dialog);
    fit->fit();
}

int dialogRoom(const QWidget *window)
{
    int height = 0;
    if (window && window->height() > 0)
        height = window->height();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        height = screen->availableGeometry().height();
    return std::max(height - 2 * kWindowMargin, kLeastBodyHeight);
}

QWidget *messageHost(QWidget *screen)
{
    QWidget *window = screen->window();
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible())
        return window;
    // The modal dialog counts when its chain of owners leads to the screen's window.
    for (QWidget *owner = modal->parentWidget(); owner; owner = owner->window()->parentWidget()) {
        if (owner->window() == window)
            return modal;
    }
    return window;
}

} // namespace zarvo
