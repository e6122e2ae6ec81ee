/*
 * Shows how many records still wait for upload and lets a manager open a list of them. The chip
 * follows a live count; a tap starts the sync worker, while a long press or a long hover goes
 * through details() to the dialog. The dialog fetches the records in a coroutine and keeps them in
 * m_items, from which showList() rebuilds the rows after a load or a language change. pending_text
 * words both the rows and the copied text. The coroutines can resume after their widget is gone,
 * so they hold a QPointer and test it before touching members.
 */
#include "ui/home/sync_chip.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroFuture>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarvo {

namespace pending_text {

QString kindLabel(const AppLocalizations &l10n, PendingKind kind)
{
    switch (kind) {
    case PendingKind::order:
        return l10n.text(u"Order"_qs, u"طلب"_qs);
    case PendingKind::refund:
        return l10n.text(u"Refund"_qs, u"مرتجع"_qs);
    case PendingKind::sessionOpen:
        return l10n.text(u"Session opening"_qs, u"فتح الجلسة"_qs);
    case PendingKind::sessionClose:
        return l10n.text(u"Session closing"_qs, u"إغلاق الجلسة"_qs);
    case PendingKind::cashIn:
        return l10n.text(u"Cash in"_qs, u"إيداع نقدي"_qs);
    case PendingKind::cashOut:
        return l10n.text(u"Cash out"_qs, u"سحب نقدي"_qs);
    case PendingKind::approval:
        return l10n.text(u"Approval"_qs, u"موافقة"_qs);
    case PendingKind::kitchenVoid:
        return l10n.text(u"Kitchen cancellation"_qs, u"إلغاء في المطبخ"_qs);
    }
    return {};
}

QString reasonText(const AppLocalizations &l10n, const PendingItem &item)
{
    // Only the three reasons that quote the server append this; the others are complete sentences
    // of their own.
    const QString message = item.message();
    switch (item.reason) {
    case PendingReason::offline:
        return l10n.text(u"No connection to the server (the till is offline)."_qs,
                         u"لا يوجد اتصال بالخادم (الجهاز غير متصل)."_qs);
    case PendingReason::sessionNotSynced:
        return l10n.text(u"Waiting for the session to reach the server."_qs, u"في انتظار وصول الجلسة إلى الخادم."_qs);
    case PendingReason::refundOriginalMissing:
        return l10n.text(u"Refund waiting for its original order to reach the server."_qs,
                         u"المرتجع في انتظار وصول طلبه الأصلي إلى الخادم."_qs);
    case PendingReason::closeWaitsForRecords:
        return l10n.text(u"The closing waits until the session's orders and cash moves are on the server."_qs,
                         u"الإغلاق ينتظر حتى تصل طلبات الجلسة وحركات النقد إلى الخادم."_qs);
    case PendingReason::refused:
        // With no readable message the raw lastError is shown instead, without the prefix; if that
        // is missing too, the result is an empty string.
        if (message.isEmpty())
            return item.lastError.value_or(QString());
        return l10n.text(u"Refused by the server: "_qs, u"رفضه الخادم: "_qs) + message;
    case PendingReason::accessDenied:
        return l10n.text(u"The server refused access: "_qs, u"رفض الخادم الصلاحية: "_qs) + message;
    case PendingReason::closeFailed:
        return l10n.text(u"The server could not close the session: "_qs, u"تعذر على الخادم إغلاق الجلسة: "_qs) +
               message;
    case PendingReason::nextSync:
        return l10n.text(u"Just recorded: it uploads on the next sync (about every 20 s)."_qs,
                         u"سُجّل للتو: يُرفع في المزامنة التالية (كل 20 ثانية تقريبًا)."_qs);
    }
    return {};
}

QString stateText(const AppLocalizations &l10n, const PendingItem &item)
{
    return item.isError ? l10n.text(u"Error"_qs, u"خطأ"_qs) : l10n.text(u"Waiting"_qs, u"في الانتظار"_qs);
}

namespace {
QString localTime(const DateTime &time)
{
    return time.toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs);
}
} // namespace

// Uses the same label functions as the dialog rows, so the copy reads like the screen. A line
// holds kind, name, amount, time, state and reason, parted by bars; an item without an amount
// skips that field, so its later fields move up by one. An empty list still yields the heading
// with (0).
QString detailsText(const AppLocalizations &l10n, const std::vector<PendingItem> &items, const QString &symbol)
{
    QStringList lines;
    lines << l10n.text(u"Not on the server yet"_qs, u"لم يصل إلى الخادم بعد"_qs) + u" ("_qs +
                 QString::number(items.size()) + u')';
    for (const PendingItem &item : items) {
        QStringList fields{kindLabel(l10n, item.kind), item.name};
        if (item.amount)
            fields << moneyText(*item.amount, symbol);
        fields << localTime(item.time) << stateText(l10n, item) << reasonText(l10n, item);
        if (item.reason == PendingReason::refused && item.lastError)
            fields << u'[' + *item.lastError + u']';
        lines << fields.join(u" | "_qs);
    }
    return lines.join(u'\n');
}

} // namespace pending_text

namespace {
// A long press: the button held this long.
constexpr std::chrono::milliseconds kLongPress{500};
} // namespace

SyncChip::SyncChip(AppScope &scope, HomeTickers tickers, QWidget *parent)
    : QPushButton(parent), m_scope(scope), m_count(scope.pendingCount()), m_hover(tickers), m_longPress(tickers)
{
    setObjectName(u"sell.sync"_qs);
    setProperty("kind", u"tonal"_qs);
    setCursor(Qt::PointingHandCursor);
    // Keeps the icon to the left of the text under a right-to-left language too.
    setLayoutDirection(Qt::LeftToRight);
    setIconSize(QSize(18, 18));
    connect(m_count.get(), &LiveBase::changed, this, &SyncChip::refresh);
    // Qt emits clicked after a long press as well, when the button is let go. The flag tells the
    // two apart, so opening the details does not also start an upload.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_longPressed)
            return;
        // The pass runs on by itself; the count follows the store.
        (void)m_scope.syncWorker().run();
    });
    // The connection only covers later changes, so the first text and icon are set here.
    refresh();
}

// The callbacks of both timers capture this, so neither may fire once the chip is being taken
// down.
SyncChip::~SyncChip()
{
    m_hover.stop();
    m_longPress.stop();
}

// Derives text and icon from the live count alone, so it can be called at any time. The error is
// tested first, because value_or(0) turns a count without a value into 0. A count of 3 gives "3 to
// upload".
void SyncChip::refresh()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QString text;
    AppIcons icon = AppIcons::check;
    if (m_count->error()) {
        // A count that cannot be read is not "All uploaded".
        text = l10n.text(u"Upload state unknown"_qs, u"حالة الرفع غير معروفة"_qs);
        icon = AppIcons::error;
    } else if (const int count = m_count->current().value_or(0); count != 0) {
        text = l10n.text(u"%1 to upload"_qs, u"%1 بانتظار الرفع"_qs).arg(count);
        icon = AppIcons::sync;
    } else {
        text = l10n.text(u"All uploaded"_qs, u"تم رفع الكل"_qs);
    }
    setText(text);
    setAccessibleName(text);
    setIcon(QIcon(appIconPixmap(icon, 18, devicePixelRatioF())));
}

void SyncChip::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void SyncChip::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // details() decides itself whether the dialog may open.
    m_hover.start(hoverWait, [this] { details(); });
}

void SyncChip::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hover.stop();
}

void SyncChip::mousePressEvent(QMouseEvent *event)
{
    // Cleared on each press, so a long press does not swallow the next tap.
    m_longPressed = false;
    if (event->button() == Qt::LeftButton)
        m_longPress.start(kLongPress, [this] {
            // Set before details(), so the release is no tap even when details() declines to open
            // anything.
            m_longPressed = true;
            details();
        });
    QPushButton::mousePressEvent(event);
}

// Stops the timer before the base class handles the release and emits clicked. Let go after 300
// ms, the flag is still false and the click starts an upload; after 700 ms the timer has fired at
// 500, the flag is true and the click is ignored.
void SyncChip::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.stop();
    QPushButton::mouseReleaseEvent(event);
}

// Both the hover and the long press end here. The hover wait is stopped so that a long press is
// not followed by a second opening. Nothing opens unless the cashier is a manager, no dialog is up
// and the chip is visible. m_showing stays true from before the dialog is created until
// awaitDialog() comes back.
QCoro::Task<> SyncChip::details()
{
    m_hover.stop();
    const auto &cashier = m_scope.cashier().state();
    if (!cashier || !cashier->isManager || m_showing || !isVisible())
        co_return;
    QPointer<SyncChip> self(this);
    m_showing = true;
    auto *dialog = new PendingUploadsDialog(m_scope, this);
    // The dialog frees itself on closing, so the pointer must not be used after the await.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    co_await awaitDialog(dialog);
    if (self)
        self->m_showing = false;
}

// ---- The dialog ----------------------------------------------------------------------------------------------

PendingUploadsDialog::PendingUploadsDialog(AppScope &scope, QWidget *parent) : QDialog(parent), m_scope(scope)
{
    setObjectName(u"pending.dialog"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new AppIcon(AppIcons::sync, 24));
    m_title = new QLabel;
    m_title->setObjectName(u"pending.title"_qs);
    m_title->setProperty("kind", u"sectionTitle"_qs);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_failure = new QLabel;
    m_failure->setObjectName(u"pending.failure"_qs);
    m_failure->setProperty("kind", u"error"_qs);
    m_failure->setWordWrap(true);
    m_failure->hide();
    column->addWidget(m_failure);

    auto *content = new QWidget;
    // A fixed size keeps the dialog from jumping as the pages change.
    content->setFixedSize(760, 440);
    // The pages are added in the order spinner 0, message 1, list 2; showList() selects the list
    // by that number.
    m_pages = new QStackedLayout(content);
    auto *spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(u"pending.loading"_qs);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(200);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    spinnerColumn->addStretch(1);
    m_pages->addWidget(spinnerPage);
    m_empty = new QLabel;
    m_empty->setObjectName(u"pending.empty"_qs);
    m_empty->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_empty);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(m_rowsHost);
    m_pages->addWidget(scroll);
    column->addWidget(content, 1);

    auto *buttons = new QHBoxLayout;
    m_copy = makeButton(ButtonKind::text, u"pending.copy"_qs, QString());
    m_copy->setEnabled(false);
    connect(m_copy, &QPushButton::clicked, this, &PendingUploadsDialog::copyDetails);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    m_sync = makeButton(ButtonKind::tonal, u"pending.syncNow"_qs, QString());
    m_sync->setIcon(QIcon(appIconPixmap(AppIcons::sync, 18, devicePixelRatioF())));
    connect(m_sync, &QPushButton::clicked, this, [this] { syncNow(); });
    buttons->addWidget(m_sync);
    auto *close = makeButton(ButtonKind::filled, u"pending.close"_qs, QString());
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // The buttons were made without text and get it here. close is captured because it is a local,
    // not a member.
    followLanguage(this, [this, close](const AppLocalizations &l10n) {
        const QString heading = l10n.text(u"Not on the server yet"_qs, u"لم يصل إلى الخادم بعد"_qs);
        setWindowTitle(heading);
        setButtonText(m_copy, l10n.text(u"Copy details"_qs, u"نسخ التفاصيل"_qs));
        setButtonText(m_sync, l10n.text(u"Sync now"_qs, u"مزامنة الآن"_qs));
        setButtonText(close, l10n.text(u"Close"_qs, u"إغلاق"_qs));
        // A list read draws itself again in the new language; a failure to read stays as it was said.
        if (m_items) {
            showList();
        } else if (m_pages->currentWidget() != m_empty) {
            // Reached while the spinner is up: the heading and the empty text are prepared in the
            // new language.
            m_title->setText(heading);
            m_empty->setText(l10n.text(u"Everything is on the server."_qs, u"كل شيء موجود على الخادم."_qs));
        }
    });
    load();
}

QString PendingUploadsDialog::symbol() const
{
    const auto &catalog = m_scope.catalog()->current();
    return catalog ? catalog->currencySymbol() : QString();
}

// Numbers each call so that an overtaken answer is dropped: if call 1 is still waiting when a sync
// starts call 2, call 1 comes back with its list, finds m_loads at 2 and leaves the display alone.
// The page is not switched while waiting, so a reload keeps the old rows on view until the new
// ones are ready.
QCoro::Task<> PendingUploadsDialog::load()
{
    QPointer<PendingUploadsDialog> self(this);
    const int load = ++m_loads;
    const std::optional<bool> &online = m_scope.online().state();
    std::vector<PendingItem> items;
    try {
        // An unknown connection state counts as online here.
        QCoro::Task<std::vector<PendingItem>> listing = m_scope.pendingUploads().list(online.value_or(true));
        items = co_await std::move(listing);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Pending uploads: cannot list them:" << failure.what();
        if (!self)
            co_return;
        m_title->setText(AppLocalizations::of(this).text(u"Not on the server yet"_qs, u"لم يصل إلى الخادم بعد"_qs));
        m_empty->setText(errorText(AppLocalizations::of(this), failure));
        // With no list held, copyDetails() does nothing and a language change leaves the error
        // text standing.
        m_items.reset();
        m_pages->setCurrentWidget(m_empty);
        co_return;
    }
    if (!self || load != m_loads)
        co_return;
    m_items = std::move(items);
    showList();
    Q_EMIT loaded();
}

// Needs m_items to be set, which both callers ensure. Rebuilds all rows instead of updating them,
// and reads the worker's last failure afresh, so a pass that stopped is reported above the list
// after the reload.
void PendingUploadsDialog::showList()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const std::vector<PendingItem> &items = *m_items;
    m_title->setText(l10n.text(u"Not on the server yet"_qs, u"لم يصل إلى الخادم بعد"_qs) + u" ("_qs +
                     QString::number(items.size()) + u')');
    m_copy->setEnabled(!items.empty());
    const std::optional<QString> &failure = m_scope.syncWorker().lastFailure();
    m_failure->setText(failure ? l10n.text(u"The last upload stopped: "_qs, u"توقف آخر رفع: "_qs) + *failure
                               : QString());
    m_failure->setVisible(failure.has_value());
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. The closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *old = m_rows->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (items.empty()) {
        m_empty->setText(l10n.text(u"Everything is on the server."_qs, u"كل شيء موجود على الخادم."_qs));
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const ColorScheme &colors = appThemeInForce().colors;
    const QString currency = symbol();
    bool first = true;
    for (const PendingItem &item : items) {
        // Lines go between rows only: three items get two.
        if (!first) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color: %1;"_qs.arg(colors.outlineVariant.name()));
            m_rows->addWidget(line);
        }
        first = false;
        auto *row = new QWidget;
        row->setObjectName(u"pending.item."_qs + item.name);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 10, 8, 10);
        layout->setSpacing(14);
        const QColor tone = item.isError ? colors.error : colors.onSurfaceVariant;
        auto *icon = new QLabel;
        icon->setFixedSize(24, 24);
        {
            // An error outline, or a clock, in the row's tone.
            QPixmap pixmap(QSize(24, 24) * devicePixelRatioF());
            // At a ratio of 2 the pixmap has 48 by 48 pixels, while the drawing below keeps using
            // 24 by 24 coordinates.
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(tone, 2));
            painter.drawEllipse(QRectF(3, 3, 18, 18));
            if (item.isError) {
                painter.drawLine(QPointF(12, 7.5), QPointF(12, 13.5));
                painter.drawPoint(QPointF(12, 16.5));
            } else {
                painter.drawLine(QPointF(12, 12), QPointF(12, 7));
                painter.drawLine(QPointF(12, 12), QPointF(15.5, 14));
            }
            // The painter is still in scope, so it is ended before the pixmap is handed over.
            painter.end();
            icon->setPixmap(pixmap);
        }
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The name (a reason, an action and an order) and the time each on their own, whatever their script.
        auto *title = new QLabel(pending_text::kindLabel(l10n, item.kind) + u" · "_qs + isolated(item.name));
        title->setObjectName(u"pending.title."_qs + item.name);
        texts->addWidget(title);
        auto *when = new QLabel(ltr(item.time.toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs)) +
                                u"  ·  "_qs + pending_text::stateText(l10n, item));
        when->setStyleSheet(u"color: %1; font-weight: 600;"_qs.arg(tone.name()));
        texts->addWidget(when);
        auto *reason = new QLabel(pending_text::reasonText(l10n, item));
        reason->setObjectName(u"pending.reason."_qs + item.name);
        reason->setWordWrap(true);
        texts->addWidget(reason);
        layout->addLayout(texts, 1);
        if (item.amount) {
            auto *amount = new QLabel(moneyText(*item.amount, currency));
            amount->setObjectName(u"pending.amount."_qs + item.name);
            amount->setStyleSheet(u"font-weight: bold;"_qs);
            amount->setLayoutDirection(Qt::LeftToRight);
            layout->addWidget(amount, 0, Qt::AlignTop);
        }
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top.
    m_rows->addStretch(1);
    m_pages->setCurrentIndex(2);
}

void PendingUploadsDialog::copyDetails()
{
    if (!m_items || m_items->empty())
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QApplication::clipboard()->setText(pending_text::detailsText(l10n, *m_items, symbol()));
    showSnack(this, l10n.text(u"Details copied."_qs, u"تم نسخ التفاصيل."_qs));
}

// A pass that throws is followed by a reload too, so the list and the failure line show where it
// ended. m_syncing turns away a second call while the first waits.
QCoro::Task<> PendingUploadsDialog::syncNow()
{
    if (m_syncing)
        co_return;
    QPointer<PendingUploadsDialog> self(this);
    m_syncing = true;
    m_sync->setEnabled(false);
    try {
        co_await m_scope.syncWorker().run();
    } catch (const std::exception &) {
        // The worker has logged it; the list shows it above the items.
    }
    if (!self || !isVisible())
        co_return;
    // Released before the reload, so a new pass can start while the list is still being read;
    // load() sorts out the overlap.
    m_syncing = false;
    m_sync->setEnabled(true);
    co_await load();
}

} // namespace zarvo
