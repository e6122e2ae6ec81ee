/*
 * Shows the orders of one till session in a window and keeps them current while it is open. The
 * session's live result signals each change; redraw copies its latest value into m_orders and
 * gives the row list functions that read that vector by index, and the list calls makeRow for the
 * rows it needs. A change of language ends in the same redraw. The status chip is worked out from
 * an order's state and sync state, and a paid order's row can start a reprint of its receipt.
 * showOrdersDialog opens the window and waits until it closes.
 */
#include "ui/till_dialogs/orders_dialog.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sell/sell_service.h"
#include "ui/approval/dialog_parts.h"
#include "ui/payment/receipt_screen.h"
#include "ui/till_dialogs/dialog_bits.h"
#include "ui/till_dialogs/lazy_rows.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/screen_flow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

using namespace till_dialog_bits;

namespace {

// The chip's colour: orange, green, red, blue grey.
QColor statusColor(OrdersDialog::Status status)
{
    // There is no default branch, so a compiler that checks enum switches can point at a status
    // added later. Waiting leaves the switch and gets the colour below it.
    switch (status) {
    case OrdersDialog::Status::open:
        return QColor(0xFB, 0x8C, 0x00);
    case OrdersDialog::Status::uploaded:
        return QColor(0x43, 0xA0, 0x47);
    case OrdersDialog::Status::failed:
        return QColor(0xE5, 0x39, 0x35);
    case OrdersDialog::Status::waiting:
        break;
    }
    return QColor(0x60, 0x7D, 0x8B);
}

// A pill in the status colour, painted rather than styled: a style sheet per row costs a parse for every row.
class StatusChip : public QLabel {
public:
    StatusChip(const QColor &color, const QString &text) : QLabel(text), m_color(color)
    {
        QFont font = this->font();
        font.setBold(true);
        setFont(font);
        setAlignment(Qt::AlignCenter);
        // A click on the chip goes to the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // One size for every chip, so the print buttons line up.
        setFixedSize(160, 26);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        // 38 of 255 is about 15 percent opacity: a pale tint on which text in the full colour can
        // still be read.
        fill.setAlpha(38);
        painter.setBrush(fill);
        painter.setPen(QPen(m_color, 1));
        // A one-pixel outline is centred on its path, so without the half-pixel inset its outer
        // half would be cut off. In a chip of 160 by 26 the path runs from 0.5 to 159.5 and the
        // line covers 0 to 160.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The text in the chip's colour too, whatever the theme's style sheet gives labels.
        painter.setPen(m_color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        Q_UNUSED(event);
    }

private:
    QColor m_color;
};

QLabel *chip(OrdersDialog::Status status, const QString &text, const QString &key)
{
    auto *label = new StatusChip(statusColor(status), text);
    label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

// Joins what identifies an order and what its row shows. A shown field left out here would keep
// its old widget, and its old text, after a change. Amounts use 17 significant digits, enough to
// tell any two doubles apart, so 0.1 becomes 0.10000000000000001; a missing payment time or table
// counts as -1.
QString fingerprint(const LocalOrder &order, const QString &symbol)
{
    return order.uuid + u'|' + order.state + u'|' + order.syncState + u'|' + order.lastError.value_or(QString()) +
           u'|' + order.employeeName + u'|' + QString::number(order.amountTotal, 'g', 17) + u'|' + order.name + u'|' +
           QString::number(order.paidAt ? order.paidAt->microsSinceEpoch() : -1) + u'|' +
           QString::number(order.tableId ? *order.tableId : -1) + u'|' + symbol;
}

} // namespace

OrdersDialog::OrdersDialog(AppScope &scope, QString sessionUuid, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid))
{
    setObjectName(QStringLiteral("orders"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel *heading = nullptr;
    column->addWidget(titleRow(AppIcons::register_, QString(), &heading));

    m_list = new LazyRowList(rowHeight);
    m_list->setObjectName(QStringLiteral("orders.list"));
    // 480 pixels hold seven whole rows of 62 (434) and part of an eighth; the rest is reached by
    // scrolling.
    m_list->setFixedSize(640, 480);
    column->addWidget(m_list);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("orders.cancel"), QString());
    dialog_parts::noDefault(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    m_watched = m_scope.sellService().watchSessionOrders(m_sessionUuid);
    connect(m_watched.get(), &LiveBase::changed, this, &OrdersDialog::redraw);
    // The title and the Cancel button were made with empty texts and get their words here. The
    // callback runs redraw, which uses m_list and m_watched, so both must be set before this call.
    followLanguage(this, [this, heading, cancel](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Orders"_qs, u"الطلبات"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        heading->setText(title);
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        redraw();
    });
}

// The order of the tests matters: a draft is open whatever its sync state says, so a draft marked
// "error" does not show as a failed upload. Past that, any sync state other than "synced" and
// "error" counts as waiting.
OrdersDialog::Status OrdersDialog::statusOf(const LocalOrder &order)
{
    if (order.state == u"draft")
        return Status::open;
    if (order.syncState == u"synced")
        return Status::uploaded;
    if (order.syncState == u"error")
        return Status::failed;
    return Status::waiting;
}

QString OrdersDialog::statusText(Status status, const AppLocalizations &l10n)
{
    switch (status) {
    case Status::open:
        return l10n.text(u"Open"_qs, u"مفتوح"_qs);
    case Status::uploaded:
        return l10n.text(u"Uploaded"_qs, u"مرفوع"_qs);
    case Status::failed:
        return l10n.text(u"Upload failed"_qs, u"فشل الرفع"_qs);
    case Status::waiting:
        break;
    }
    return l10n.text(u"Waiting to upload"_qs, u"بانتظار الرفع"_qs);
}

void OrdersDialog::redraw()
{
    // A failed recomputation keeps the list as it was; the store logged it.
    if (!m_watched->hasError() && m_watched->current())
        m_orders = *m_watched->current();
    // Read, not followed: the symbol of the moment the list is drawn.
    const QString symbol = currencySymbol(m_scope);
    // The rows' texts are in the language of the moment too.
    const QString language = AppLocalizations::of(this).localeName();
    // The functions look orders up in m_orders when they are called, so the vector and the count
    // must change together, as they do here. The language is part of the fingerprint, so switching
    // it remakes the rows in view. The key is the uuid alone, so the current row stays on its
    // order when a new status changes the fingerprint.
    m_list->setRows(
        int(m_orders.size()), [this, symbol](int index) { return makeRow(m_orders[std::size_t(index)], symbol); },
        [this, symbol, language](int index) -> QString {
            return fingerprint(m_orders[std::size_t(index)], symbol) + u'|' + language;
        },
        [this](int index) { return m_orders[std::size_t(index)].uuid; });
}

QWidget *OrdersDialog::makeRow(const LocalOrder &order, const QString &symbol)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *row = new QFrame;
    row->setObjectName(u"orders."_qs + order.name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    line->setSpacing(12);
    QStringList detail;
    detail << ltr(orderTime(order));
    if (!order.employeeName.isEmpty())
        detail << order.employeeName;
    if (order.lastError && !order.lastError->isEmpty())
        detail << *order.lastError;
    fillOrderRow(line, order, symbol, detail.join(u"  ·  "_qs));
    if (order.state == u"paid") {
        auto *print = new QPushButton;
        print->setObjectName(u"orders.print."_qs + order.name);
        const QString tip = l10n.text(u"Print"_qs, u"طباعة"_qs);
        print->setToolTip(tip);
        print->setAccessibleName(tip);
        print->setProperty("kind", QStringLiteral("text"));
        print->setIcon(QIcon(appIconPixmap(AppIcons::printer, 22, devicePixelRatioF())));
        print->setIconSize(QSize(22, 22));
        print->setFixedSize(40, 40);
        dialog_parts::noDefault(print);
        // The handler keeps its own uuid because the order passed in lives in m_orders, which a
        // later redraw replaces while this button may still be on screen.
        const QString uuid = order.uuid;
        QPointer<OrdersDialog> self(this);
        connect(print, &QPushButton::clicked, this, [self, uuid] {
            if (self)
                startAction(self, reprintReceipt(self, uuid));
        });
        line->addWidget(print);
        // Enter or Space on the list's current row prints it.
        bindRowKeys(print, {RowKey::act});
    }
    const Status status = statusOf(order);
    line->addWidget(chip(status, statusText(status, l10n), u"orders.status."_qs + order.name), 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> showOrdersDialog(QWidget *context, QString sessionUuid)
{
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("showOrdersDialog: the screen is outside a till's window");
    // The parent may delete the dialog during the wait; the QPointer is then null and nothing is
    // left to delete. The session uuid is taken by value, so the coroutine owns it.
    QPointer<OrdersDialog> dialog = new OrdersDialog(*scope, std::move(sessionUuid), context);
    co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
}

} // namespace zarvo
