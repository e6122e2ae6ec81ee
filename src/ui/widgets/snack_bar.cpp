#include "ui/widgets/snack_bar.h"

#include "look/app_theme.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/press_guard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// The message as drawn: a file's path keeps its own left-to-right order inside a right-to-left sentence ("حُفظ
// التقرير: /…/reports/Z-0001.pdf" would otherwise show its first slash at the far end). A path runs from a word that
// starts one ("/x", "C:\x", "\\server") to the end of its line, as a path may hold spaces. The message itself stays
// plain.
QString withIsolatedPaths(const QString &message)
{
    static const QRegularExpression path(QStringLiteral(R"((?:^|(?<=\s))(?:/|[A-Za-z]:\\|\\\\)\S[^\n]*)"),
                                         QRegularExpression::MultilineOption);
    QString drawn = message;
    std::vector<std::pair<qsizetype, qsizetype>> found;
    for (QRegularExpressionMatchIterator it = path.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.emplace_back(match.capturedStart(), match.capturedEnd());
    }
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
        drawn.insert(at->second, QChar(0x2069));
        drawn.insert(at->first, QChar(0x2066));
    }
    return drawn;
}

} // namespace

SnackBar::SnackBar(const QString &message, QWidget *parent) : QFrame(parent)
{
    setProperty("kind", u"snackBar"_qs);
    setObjectName(u"snackBar"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto *label = new QLabel(withIsolatedPaths(message));
    label->setWordWrap(true);
    row->addWidget(label);
    setAccessibleName(message);
}

namespace {

constexpr const char *kKeepClear = "keepClearOfMessages";
constexpr const char *kFloatingMessage = "floatingMessage";
constexpr const char *kMessageWidth = "messageWidth";
constexpr const char *kPlacingQueued = "messagesPlacingQueued";
// The room a message leaves around what it stands clear of, and above the window's top edge at the most.
constexpr int kMessageGap = 8;
// A message at a corner keeps this far from the window's sides, and is never narrower than the second figure.
constexpr int kMessageMargin = 16;
constexpr int kNarrowestMessage = 280;
// What a dialog kept to its window leaves free above and below it there.
constexpr int kDialogMargin = 16;

// Places the window's floating messages again once a widget they must stand clear of showed, moved, grew or went.
class MessageClearance : public QObject {
public:
    static MessageClearance &instance()
    {
        static auto *clearance = new MessageClearance(qApp);
        return *clearance;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool hidden = type == QEvent::Hide;
        if (hidden || type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) {
            // A widget that goes gives its room back (the screen a message was raised on, leaving).
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && (hidden || widget->isVisible()))
                placeLater(widget->window());
        }
        return false;
    }

private:
    // On the next turn, once per window: what is shown has settled by then, and a window part of which is being
    // taken down is not walked while it is.
    static void placeLater(QWidget *window)
    {
        if (window->property(kPlacingQueued).toBool())
            return;
        window->setProperty(kPlacingQueued, true);
        QTimer::singleShot(0, window, [window] {
            window->setProperty(kPlacingQueued, false);
            for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->property(kFloatingMessage).toBool() && child->isVisible())
                    placeMessage(child);
        });
    }

private:
    using QObject::QObject;
};

} // namespace

void keepClearOfMessages(QWidget *widget)
{
    widget->setProperty(kKeepClear, true);
    widget->installEventFilter(&MessageClearance::instance());
}

namespace {

// The widgets of `host`'s own window that messages stand clear of, with the gap around them.
std::vector<QRect> keptClearIn(QWidget *host)
{
    std::vector<QRect> kept;
    for (QWidget *widget : host->findChildren<QWidget *>()) {
        if (widget->property(kKeepClear).toBool() && widget->isVisible() && widget->window() == host)
            kept.emplace_back(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size())
                                  .adjusted(-kMessageGap, -kMessageGap, kMessageGap, kMessageGap));
    }
    return kept;
}

bool clearOf(const QRect &place, const std::vector<QRect> &kept)
{
    return std::none_of(kept.begin(), kept.end(), [&place](const QRect &other) { return place.intersects(other); });
}

// The room around a message's words and controls that still takes their taps, for a finger a little off.
constexpr int kTapMargin = 4;

// Where a label draws its text, in its own coordinates: as a plain label lays it out (aligned by the text's own
// direction, wrapped when it wraps). A label with rich text or a picture counts whole.
QRect textArea(const QLabel *label)
{
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return label->rect();
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags =
        int(QStyle::visualAlignment(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, label->alignment()));
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    return label->fontMetrics().boundingRect(room, flags, text);
}

// The part of a message that takes taps: its words and its controls (every widget in it that holds no other),
// each with a little room around it.
QRegion tapArea(QWidget *message)
{
    QRegion area;
    for (QWidget *part : message->findChildren<QWidget *>()) {
        if (!part->isVisibleTo(message))
            continue;
        const bool holdsOthers = std::any_of(part->children().begin(), part->children().end(), [message](QObject *o) {
            auto *inner = qobject_cast<QWidget *>(o);
            return inner && inner->isVisibleTo(message);
        });
        const auto *label = qobject_cast<QLabel *>(part);
        if (holdsOthers && !label)
            continue;
        const QRect own = label ? textArea(label) : part->rect();
        if (own.isEmpty())
            continue;
        area += QRect(part->mapTo(message, own.topLeft()), own.size())
                    .adjusted(-kTapMargin, -kTapMargin, kTapMargin, kTapMargin);
    }
    return area & message->rect();
}

// A floating message covers what lies beneath it for a few seconds (the floor plan's last tables, the products at
// the foot of the order screen), so it takes only the taps on its own words and controls: a tap anywhere else on it
// reaches the control beneath, as if the message were not there. Qt tests a press against a widget's mask, which
// also bounds what the widget draws: the message is masked to its tap area, and its ground is drawn whole by this
// face, a sibling that takes no input and stays just below it, in its place and shown while it is.
class MessageFace : public QFrame {
public:
    static void attach(QWidget *message)
    {
        if (message->parentWidget())
            new MessageFace(message);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_message)
            return false;
        if (watched == m_message) {
            switch (event->type()) {
            case QEvent::Show:
                follow();
                show();
                stackUnder(m_message);
                reshape();
                break;
            case QEvent::Hide:
                hide();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                follow();
                reshapeLater();
                break;
            case QEvent::ZOrderChange:
                stackUnder(m_message);
                break;
            case QEvent::ChildAdded:
                watchPart(static_cast<QChildEvent *>(event)->child());
                reshapeLater();
                break;
            case QEvent::ChildRemoved:
            case QEvent::LayoutRequest:
                reshapeLater();
                break;
            default:
                break;
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::ChildAdded:
            watchPart(static_cast<QChildEvent *>(event)->child());
            reshapeLater();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ChildRemoved:
            reshapeLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit MessageFace(QWidget *message) : QFrame(message->parentWidget()), m_message(message)
    {
        setProperty("kind", u"snackBarFace"_qs);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        message->installEventFilter(this);
        for (QWidget *part : message->findChildren<QWidget *>())
            part->installEventFilter(this);
        connect(message, &QObject::destroyed, this, [this] {
            hide();
            deleteLater();
        });
        if (message->isVisible()) {
            follow();
            show();
            stackUnder(message);
        }
        reshape();
    }

    // A part added later (an action's button) is watched as it comes.
    void watchPart(QObject *part)
    {
        if (part && part->isWidgetType())
            part->installEventFilter(this);
    }

    void follow()
    {
        if (m_message && m_message->parentWidget() == parentWidget())
            setGeometry(m_message->geometry());
    }

    void reshape()
    {
        if (!m_message)
            return;
        // A message not laid out yet has no words to take a tap; an empty mask would be no mask at all.
        QRegion area = tapArea(m_message);
        if (area.isEmpty())
            area = QRegion(0, 0, 1, 1);
        if (m_message->mask() != area)
            m_message->setMask(area);
    }

    // After the message's layout has placed its parts.
    void reshapeLater()
    {
        if (m_reshapeQueued)
            return;
        m_reshapeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_reshapeQueued = false;
            reshape();
        });
    }

    QPointer<QWidget> m_message;
    bool m_reshapeQueued = false;
};

} // namespace

void placeMessage(QWidget *message, int width)
{
    QWidget *host = message->parentWidget();
    if (!host)
        return;
    // The width the message was made with; a place at a corner may take it narrower.
    if (width > 0 || !message->property(kFloatingMessage).toBool())
        message->setProperty(kMessageWidth, width > 0 ? width : message->width());
    if (!message->property(kFloatingMessage).toBool()) {
        MessageFace::attach(message);
        PressGuard::markAsFloating(message);
    }
    message->setProperty(kFloatingMessage, true);
    const int wanted = std::max(message->property(kMessageWidth).toInt(), 1);
    // Its height at a width: a narrower message takes more lines. The lines are counted as its texts are laid out.
    // Its texts take the style sheet's font before they are measured.
    message->ensurePolished();
    const auto heightAt = [message](int width) {
        message->setFixedWidth(width);
        message->adjustSize();
        for (int pass = 0; pass < 2; ++pass) {
            if (QLayout *layout = message->layout())
                layout->activate();
            int lacking = 0;
            for (const QLabel *text : message->findChildren<QLabel *>())
                if (text->wordWrap() && text->isVisibleTo(message))
                    lacking = std::max(lacking, text->heightForWidth(text->width()) - text->height());
            if (lacking <= 0)
                break;
            message->resize(width, message->height() + lacking);
        }
        return message->height();
    };
    const int bottom = host->height() - themeOf(currentAppTheme()).snackBarBottomInset;
    const std::vector<QRect> kept = keptClearIn(host);

    // Centred at the foot, where it covers nothing kept clear.
    int height = heightAt(wanted);
    const int centre = (host->width() - wanted) / 2;
    if (clearOf(QRect(centre, bottom - height, wanted, height), kept)) {
        message->move(centre, bottom - height);
        return;
    }
    // Else at the foot's start corner, or its end corner, as wide as the room beside what it would cover there.
    const bool rightToLeft = host->layoutDirection() == Qt::RightToLeft;
    for (const bool atStart : {true, false}) {
        const bool left = atStart != rightToLeft;
        int room = host->width() - 2 * kMessageMargin;
        for (const QRect &other : kept) {
            if (other.top() >= bottom || other.bottom() < bottom - height)
                continue;
            const int reach = left ? other.left() - kMessageMargin : host->width() - kMessageMargin - other.right() - 1;
            room = std::min(room, std::max(reach, 0));
        }
        const int width = std::min(wanted, room);
        if (width < kNarrowestMessage)
            continue;
        const int tall = heightAt(width);
        const int x = left ? kMessageMargin : host->width() - kMessageMargin - width;
        if (clearOf(QRect(x, bottom - tall, width, tall), kept)) {
            message->move(x, bottom - tall);
            return;
        }
    }
    // Else centred, above whatever it would cover; each step moves it higher, so this ends.
    height = heightAt(wanted);
    int y = bottom - height;
    for (bool moved = true; moved && y > kMessageGap;) {
        moved = false;
        const QRect place(centre, y, wanted, height);
        for (const QRect &other : kept) {
            if (place.intersects(other)) {
                y = other.top() - height;
                moved = true;
                break;
            }
        }
    }
    message->move(centre, std::max(y, kMessageGap));
}

namespace {

// A message raised in a dialog takes a place of its own at the dialog's foot, below its buttons, so it hides none
// of the dialog's content and moves none of its controls: the dialog grows downwards by the message, its layout
// keeping that room free below everything else, and gives the room back once the message goes (is hidden or
// deleted). A dialog kept to its window that has no such room below it gives the room from its scrolling part
// instead, the message standing between that part and the buttons, which stay where they were. False when the
// dialog is not laid out in a column.
class DialogMessageRoom : public QObject {
public:
    static bool place(SnackBar *bar, QWidget *dialog)
    {
        auto *column = qobject_cast<QBoxLayout *>(dialog->layout());
        if (!column || column->direction() != QBoxLayout::TopToBottom)
            return false;
        const int spacing = std::max(column->spacing(), 0);
        // As wide as the dialog's content at the most, so that the dialog keeps its width.
        const QMargins margins = column->contentsMargins();
        bar->setFixedWidth(std::max(std::min(bar->width(), dialog->width() - margins.left() - margins.right()), 1));
        const int tall = bar->heightForWidth(bar->width()) > 0 ? bar->heightForWidth(bar->width()) : bar->height();
        bar->setFixedHeight(tall);
        const int room = tall + spacing;
        if (dialog->property("fitsWindow").toBool() && !roomBelow(dialog, room)) {
            column->insertWidget(std::max(column->count() - 1, 0), bar, 0, Qt::AlignHCenter);
            return true;
        }
        new DialogMessageRoom(bar, dialog, column, room);
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && event->type() == QEvent::Hide)
            giveBack();
        else if (watched == m_dialog && event->type() == QEvent::Resize)
            placeBar();
        return false;
    }

private:
    DialogMessageRoom(SnackBar *bar, QWidget *dialog, QBoxLayout *column, int room)
        : QObject(dialog), m_bar(bar), m_dialog(dialog), m_column(column), m_room(room),
          m_belowBar(column->contentsMargins().bottom())
    {
        const int height = dialog->height();
        QMargins margins = column->contentsMargins();
        margins.setBottom(margins.bottom() + room);
        column->setContentsMargins(margins);
        // The dialog's least size follows its layout at once, before it is resized.
        column->activate();
        if (dialog->isVisible())
            dialog->resize(dialog->width(), height + room);
        placeBar();
        bar->installEventFilter(this);
        dialog->installEventFilter(this);
        connect(bar, &QObject::destroyed, this, &DialogMessageRoom::giveBack);
    }

    // Whether the dialog can grow downwards by `room` and stay inside its window.
    static bool roomBelow(const QWidget *dialog, int room)
    {
        const QWidget *parent = dialog->parentWidget();
        if (!dialog->isVisible() || !parent)
            return true;
        const QRect window = parent->window()->geometry();
        return dialog->frameGeometry().bottom() + room <= window.bottom() - kDialogMargin;
    }

    void placeBar()
    {
        if (m_bar && m_dialog)
            m_bar->move((m_dialog->width() - m_bar->width()) / 2, m_dialog->height() - m_belowBar - m_bar->height());
    }

    void giveBack()
    {
        if (m_givenBack)
            return;
        m_givenBack = true;
        if (m_bar)
            m_bar->removeEventFilter(this);
        if (m_dialog) {
            m_dialog->removeEventFilter(this);
            const int height = m_dialog->height();
            if (m_column) {
                QMargins margins = m_column->contentsMargins();
                margins.setBottom(std::max(margins.bottom() - m_room, 0));
                m_column->setContentsMargins(margins);
                m_column->activate();
            }
            if (m_dialog->isVisible())
                m_dialog->resize(m_dialog->width(), height - m_room);
        }
        deleteLater();
    }

    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_dialog;
    QPointer<QBoxLayout> m_column;
    int m_room;
    // The room kept below the message: the layout's own bottom margin.
    int m_belowBar;
    bool m_givenBack = false;
};

} // namespace

SnackBar *SnackBar::show(QWidget *window, const QString &message, int milliseconds)
{
    // A message raised while a dialog is open shows in that dialog, where the person is looking.
    QWidget *host = messageHost(window);
    auto *bar = new SnackBar(message, host);
    // Floating, 440 wide, 96 above the bottom edge and 16 from the sides at most.
    const AppTheme theme = themeOf(currentAppTheme());
    const int width = std::min(theme.snackBarWidth, host->width() - 32);
    bar->setFixedWidth(width);
    bar->adjustSize();
    if (!qobject_cast<QDialog *>(host) || !DialogMessageRoom::place(bar, host))
        placeMessage(bar);
    bar->QFrame::show();
    bar->raise();
    QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
    return bar;
}

} // namespace zarvo
