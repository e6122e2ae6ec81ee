/*
 * Shows the orders of one till session with their totals, and opens a dialog with the details of
 * an order, from which it can be printed or refunded. Live queries drive the page: a change in the
 * sessions runs `refresh`, which chooses the session, stores it in `m_shown`, refills the picker
 * and calls `follow` if the session is a different one. `showOrders` then rebuilds the cards and
 * rows from `m_shown` and `m_orders`, so both must be set before it runs. A clicked row starts
 * `openDetails`, which waits for the dialog and goes on to the refund if that was the choice.
 */
#include "ui/admin/orders_page.h"

#include "domain/money.h"
#include "domain/pricing.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "ui/admin/admin_page.h"
#include "ui/payment/receipt_screen.h"
#include "ui/till_dialogs/refund_dialog.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

namespace {

const QString kSeparator = QStringLiteral("  ·  ");

// In Arabic a line reads right to left even when it starts with an order or a person's name in Latin letters.
QString inReadingOrder(const AppLocalizations &l10n, const QString &text)
{
    // U+200F is the invisible right-to-left mark; as the first strong character it sets the
    // direction of the whole line. Empty text stays empty, so a label never holds just the mark.
    return l10n.isEnglish() || text.isEmpty() ? text : QChar(0x200F) + text;
}

QString localTime(const DateTime &time, const QString &pattern)
{
    // Converted to the machine's time zone before formatting, so the date follows too: 22:30 UTC
    // reads 01:30 of the next day on a till at UTC+3.
    return time.toQDateTime().toLocalTime().toString(pattern);
}

// Texts keep to the start side of their row whatever their own script (a Latin name in Arabic).
QLabel *textLabel(const QString &text, int pixelSize = 0, int weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    // A size of 0 keeps the label's inherited font size.
    if (pixelSize)
        font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    alignStart(label);
    return label;
}

QLabel *hintLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setProperty("kind", QStringLiteral("hint"));
    // Hints also carry upload errors, which can be long, so they wrap instead of widening the row.
    label->setWordWrap(true);
    alignStart(label);
    return label;
}

void setIconOf(QPushButton *button, AppIcons icon)
{
    // The pixmap is drawn for the pixel ratio the button has at this moment, while the icon size
    // below is in device-independent pixels.
    button->setIcon(QIcon(appIconPixmap(icon, 20, button->devicePixelRatioF())));
    button->setIconSize(QSize(20, 20));
}

// A small card: the label in small type above the value, large and extra bold.
QWidget *stat(const QString &key, const QString &label, const QString &value)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(hintLabel(label));
    QLabel *shown = textLabel(value, 24, QFont::ExtraBold);
    // The key names the value label and not the card, so a lookup by key finds the figure itself.
    // The caption becomes its accessible name, since a bare number says nothing when read aloud.
    shown->setObjectName(key);
    shown->setAccessibleName(label);
    column->addWidget(shown);
    auto *card = new GlassCard(inner, 16);
    card->setMinimumWidth(200);
    return card;
}

bool isRefund(const LocalOrder &order)
{
    // The link to the order being given back decides this, not the state or the sign of the
    // amount.
    return order.refundOfUuid.has_value();
}

// The state chip's text and colour.
std::pair<QString, QColor> stateOf(const AppLocalizations &l10n, const LocalOrder &order)
{
    // The order of the tests matters: a draft reads "Open" whatever its sync state. For other
    // orders the sync state decides, and a value that is neither "synced" nor "error" falls
    // through to "Waiting to upload".
    if (order.state == QLatin1String("draft"))
        return {l10n.text(QStringLiteral("Open"), QStringLiteral("مفتوح")), QColor(0xF5, 0x7C, 0x00)};
    if (order.syncState == QLatin1String("synced"))
        return {l10n.text(QStringLiteral("Uploaded"), QStringLiteral("مرفوع")), QColor(0x43, 0xA0, 0x47)};
    if (order.syncState == QLatin1String("error"))
        return {l10n.text(QStringLiteral("Upload failed"), QStringLiteral("فشل الرفع")), QColor(0xE5, 0x39, 0x35)};
    return {l10n.text(QStringLiteral("Waiting to upload"), QStringLiteral("بانتظار الرفع")), QColor(0x78, 0x90, 0x9C)};
}

// An outlined chip whose text and outline take the state's colour.
QLabel *stateChip(const AppLocalizations &l10n, const LocalOrder &order)
{
    const auto [text, color] = stateOf(l10n, order);
    auto *chip = new QLabel(text);
    chip->setObjectName(QStringLiteral("admin.order.") + order.name + QStringLiteral(".state"));
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // One argument fills both places of %1, so text and outline cannot differ: the colour of a
    // draft becomes "#f57c00" in each.
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px;"
                                       " padding: 3px 10px; background: transparent; font-weight: 600; }")
                            .arg(color.name()));
    return chip;
}

// A row of the details: a title (and a subtitle) at the start, an amount at the end.
QWidget *denseRow(const QString &title, const QString &subtitle, const QString &amount, const QString &key)
{
    auto *row = new QWidget;
    // The labels inside take names derived from this key (".title", ".subtitle", ".amount"). The
    // details dialog finds them by those names, so the suffixes must stay in step with it.
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *titleLabel = textLabel(title);
    titleLabel->setObjectName(key + QStringLiteral(".title"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // No subtitle label is made for empty text, so whoever looks it up by name must expect null.
    if (!subtitle.isEmpty()) {
        QLabel *sub = hintLabel(subtitle);
        sub->setObjectName(key + QStringLiteral(".subtitle"));
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which pushes the amount to the end of the row.
    line->addLayout(texts, 1);
    QLabel *value = textLabel(amount);
    value->setObjectName(key + QStringLiteral(".amount"));
    line->addWidget(value, 0, Qt::AlignTop);
    return row;
}

} // namespace

// ---- Orders page -------------------------------------------------------------------------------------------

OrdersPage::OrdersPage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_sessions(scope.database().watch<LocalSession>(
                                           Query().orderBy(QStringLiteral("opened_at"), true).limit(kSessionCount))),
      m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("orders"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);

    m_picker = new QWidget;
    auto *pickerRow = new QHBoxLayout(m_picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(10);
    m_pickerLabel = hintLabel(QString());
    m_pickerLabel->setWordWrap(false);
    pickerRow->addWidget(m_pickerLabel);
    m_sessionBox = new QComboBox;
    m_sessionBox->setObjectName(QStringLiteral("orders.session"));
    m_sessionBox->setFixedWidth(420);
    m_sessionBox->setMinimumHeight(40);
    pickerRow->addWidget(m_sessionBox);
    // `activated` is sent when the user chooses an entry and not when code sets the index, so
    // refilling the picker does not count as a choice.
    connect(m_sessionBox, &QComboBox::activated, this, [this](int index) {
        const QVariant uuid = m_sessionBox->itemData(index);
        if (!uuid.isValid())
            return;
        // The choice is kept apart from `m_shown`, so it outlasts every later refresh of the
        // session list.
        m_picked = uuid.toString();
        refresh();
    });

    m_empty = hintLabel(QString());
    m_empty->setObjectName(QStringLiteral("orders.empty"));
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(16);

    m_page = new AdminPage(AppIcons::register_, l10n.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")),
                           {m_empty, m_body}, m_picker);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(m_sessions.get(), &LiveBase::changed, this, &OrdersPage::refresh);
    // The catalog supplies just the currency symbol here, so its changes redraw the orders without
    // choosing the session again.
    connect(m_catalog.get(), &LiveBase::changed, this, &OrdersPage::showOrders);
    // Fills the page at once from whatever the queries already hold; the labels above were created
    // without text.
    refresh();
}

std::optional<LocalSession> OrdersPage::shownSession(const std::vector<LocalSession> &sessions,
                                                     const std::optional<QString> &picked)
{
    // The user's choice wins while it is still in the list, then the first opened session, then
    // the first of all. With A closed and C opened in the list and a picked B that is no longer
    // there, C is shown. The pick itself is not cleared, so B would be shown again if it came
    // back.
    if (picked)
        for (const LocalSession &session : sessions)
            if (session.uuid == *picked)
                return session;
    for (const LocalSession &session : sessions)
        if (session.state == QLatin1String("opened"))
            return session;
    if (!sessions.empty())
        return sessions.front();
    return std::nullopt;
}

QString OrdersPage::sessionText(const AppLocalizations &l10n, const LocalSession &session)
{
    // The parts are gathered first and joined at the end, so a missing one leaves no stray
    // separator: a closed session without a server name reads as just the time and the cashier.
    QStringList parts;
    if (session.serverName && !session.serverName->isEmpty())
        parts << *session.serverName;
    parts << ltr(localTime(session.openedAt, QStringLiteral("MM-dd HH:mm")));
    if (!session.cashierName.isEmpty())
        parts << session.cashierName;
    if (session.state == QLatin1String("opened"))
        parts << l10n.text(QStringLiteral("open"), QStringLiteral("مفتوحة"));
    return parts.join(kSeparator);
}

QString OrdersPage::symbol() const
{
    // Until the catalog has loaded, or if it failed, amounts are formatted with an empty symbol.
    // The catalog's next change draws them again.
    if (m_catalog->hasError() || !m_catalog->current())
        return {};
    return m_catalog->current()->currencySymbol();
}

void OrdersPage::refresh()
{
    // The fixed texts are set here and not just in the constructor, because a language change also
    // comes through this method.
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")));
    m_pickerLabel->setText(l10n.text(QStringLiteral("Session"), QStringLiteral("الجلسة")));
    m_sessionBox->setAccessibleName(m_pickerLabel->text());
    m_empty->setText(l10n.text(QStringLiteral("No sessions on this till yet."),
                               QStringLiteral("لا توجد جلسات على هذا الجهاز بعد.")));

    // A store that fails to answer counts as one without sessions.
    const std::vector<LocalSession> sessions =
        m_sessions->hasError() || !m_sessions->current() ? std::vector<LocalSession>{} : *m_sessions->current();
    const std::optional<LocalSession> shown = shownSession(sessions, m_picked);
    // Compared before `m_shown` is overwritten on the next line; afterwards the two would match
    // whenever there is a session.
    const bool sameSession = shown && m_shown && shown->uuid == m_shown->uuid;
    // Stored even when the session is the same, since its state may have gone from opened to
    // closed, and new rows pass this copy on to the details dialog.
    m_shown = shown;
    fillPicker(sessions);
    m_picker->setVisible(!sessions.empty());
    m_empty->setVisible(sessions.empty());
    m_body->setVisible(!sessions.empty());
    // An unchanged session keeps its live query, so the list does not drop to empty while a new
    // query loads. The second test covers a session that has no query yet; with no session at all,
    // `follow` just lets go of the old one.
    if (!sameSession || !m_orders)
        follow(shown ? std::optional<QString>(shown->uuid) : std::nullopt);
    showOrders();
}

void OrdersPage::fillPicker(const std::vector<LocalSession> &sessions)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QFontMetrics metrics(m_sessionBox->font());
    // The box is fixed at 420 pixels, so text is cut at 360. The full text goes into the tooltip.
    const int room = m_sessionBox->width() - 60;
    // Clearing, adding entries and setting the index all change the current entry, which would be
    // announced as selections nobody made. The blocker holds until the method returns, so it
    // covers the last call too.
    const QSignalBlocker quiet(m_sessionBox);
    m_sessionBox->clear();
    for (const LocalSession &session : sessions) {
        const QString text = sessionText(l10n, session);
        // The uuid travels as the entry's data, because two sessions may show the same text; both
        // the choice handler and `findData` below rely on it.
        m_sessionBox->addItem(metrics.elidedText(text, Qt::ElideRight, room), session.uuid);
        m_sessionBox->setItemData(m_sessionBox->count() - 1, text, Qt::ToolTipRole);
    }
    // Clearing lost the selection. The session shown was taken from this same list, so its uuid is
    // found.
    if (m_shown)
        m_sessionBox->setCurrentIndex(m_sessionBox->findData(m_shown->uuid));
}

void OrdersPage::follow(const std::optional<QString> &sessionUuid)
{
    // Cut explicitly, so that a change in the former session cannot redraw the page even if
    // something else keeps that query alive.
    QObject::disconnect(m_ordersConnection);
    m_orders.reset();
    if (!sessionUuid)
        return;
    // Nothing is drawn here; `refresh` calls `showOrders` right after, and the connection below
    // handles later changes.
    m_orders = m_scope.sellService().watchSessionOrders(*sessionUuid);
    m_ordersConnection = connect(m_orders.get(), &LiveBase::changed, this, &OrdersPage::showOrders);
}

void OrdersPage::showOrders()
{
    // `takeAt` hands over the layout item but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, because one of these rows may still be handling a
            // click. Hiding it now keeps the old content from showing beside the new until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // `makeStats` and `makeOrderList` read `m_shown` without a check, so this return must stay
    // ahead of them.
    if (!m_shown)
        return;
    // A query that is absent, failed or still loading counts as an empty list, so the page shows
    // zero totals and "No orders yet." for the moment.
    const std::vector<LocalOrder> orders =
        !m_orders || m_orders->hasError() || !m_orders->current() ? std::vector<LocalOrder>{} : *m_orders->current();
    const QString currency = symbol();
    m_bodyLayout->addWidget(makeStats(orders, currency));
    m_bodyLayout->addWidget(makeOrderList(orders, currency));
}

QWidget *OrdersPage::makeStats(const std::vector<LocalOrder> &orders, const QString &currency)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    int sales = 0;
    int refunds = 0;
    Decimal total;
    for (const LocalOrder &order : orders) {
        // Drafts and orders in other states appear in the list but add nothing to these figures.
        if (order.state != QLatin1String("paid"))
            continue;
        (isRefund(order) ? refunds : sales) += 1;
        // Refunds are added with their own sign: a sale of 100 and a refund stored as −30 give a
        // total of 70, one order and one refund. The sum is kept as a `Decimal` and becomes a
        // double just once, for display.
        total = total + Pricing::dec(order.amountTotal);
    }
    // A session without a cashier's name falls back to whoever opened it.
    const QString cashier = m_shown->cashierName.isEmpty() ? m_shown->openedBy : m_shown->cashierName;
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("orders.stats"));
    auto *flow = new FlowLayout(holder, 12);
    flow->addWidget(stat(QStringLiteral("orders.stat.orders"),
                         l10n.text(QStringLiteral("Orders"), QStringLiteral("الطلبات")), QString::number(sales)));
    flow->addWidget(stat(QStringLiteral("orders.stat.total"),
                         l10n.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")),
                         moneyText(total.toDouble(), currency)));
    flow->addWidget(stat(QStringLiteral("orders.stat.refunds"),
                         l10n.text(QStringLiteral("Refunds"), QStringLiteral("المرتجعات")), QString::number(refunds)));
    flow->addWidget(stat(QStringLiteral("orders.stat.cashier"),
                         l10n.text(QStringLiteral("Cashier"), QStringLiteral("الكاشير")), cashier));
    return holder;
}

QWidget *OrdersPage::makeOrderList(const std::vector<LocalOrder> &orders, const QString &currency)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *inner = new QWidget;
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The card is kept for an empty list, with this hint in place of rows; the loop below then
    // adds nothing.
    if (orders.empty()) {
        QLabel *none = hintLabel(l10n.text(QStringLiteral("No orders yet."), QStringLiteral("لا توجد طلبات بعد.")));
        none->setObjectName(QStringLiteral("orders.none"));
        none->setMinimumHeight(48);
        rows->addWidget(none);
    }
    for (const LocalOrder &order : orders) {
        const QString title = order.name + kSeparator + moneyText(order.amountTotal, currency);
        QStringList parts;
        // An order that has not been paid has no payment time, so its creation time is shown.
        parts << ltr(localTime(order.paidAt.value_or(order.createdAt), QStringLiteral("HH:mm")));
        // Isolating the name keeps its script from reordering the time and separators around it;
        // the error text below needs the same.
        if (!order.employeeName.isEmpty())
            parts << isolated(order.employeeName);
        if (isRefund(order))
            parts << l10n.text(QStringLiteral("Refund"), QStringLiteral("مرتجع"));
        if (order.lastError && !order.lastError->isEmpty())
            parts << isolated(*order.lastError);

        auto *row = new QPushButton;
        // The row's children and its state chip build their object names on this key.
        const QString key = QStringLiteral("admin.order.") + order.name;
        row->setObjectName(key);
        row->setAccessibleName(order.name);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // A push button takes its size hint from its own text and icon and not from the layout
        // placed on it, so the height for two lines of text has to be set by hand.
        row->setMinimumHeight(60);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(12);
        // Refund is tested first: the refund of a table's order gets the refund icon, not the
        // table one.
        const AppIcons icon = isRefund(order) ? AppIcons::sync : order.tableId ? AppIcons::tables : AppIcons::shop;
        auto *picture = new AppIcon(icon, 26);
        picture->setObjectName(key + QStringLiteral(".icon"));
        picture->setProperty("icon", appIconName(icon));
        // The picture, the texts and the chip let the mouse through, so the whole row hovers and
        // clicks as one button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *titleLabel = textLabel(inReadingOrder(l10n, title), 0, QFont::DemiBold);
        titleLabel->setObjectName(key + QStringLiteral(".title"));
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(titleLabel);
        QLabel *subtitle = hintLabel(inReadingOrder(l10n, parts.join(kSeparator)));
        subtitle->setObjectName(key + QStringLiteral(".subtitle"));
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        line->addWidget(stateChip(l10n, order));
        // The handler holds copies of the order and the session, because `m_shown` and the list
        // can change before the row is clicked.
        const LocalSession session = *m_shown;
        connect(row, &QPushButton::clicked, this,
                [this, order, session] { startAction(this, openDetails(order, session)); });
        rows->addWidget(row);
    }
    auto *card = new GlassCard(inner, 12);
    card->setObjectName(QStringLiteral("orders.list"));
    return card;
}

QCoro::Task<> OrdersPage::openDetails(LocalOrder order, LocalSession session)
{
    // Order and session are taken by value because the clicked row may be rebuilt while the dialog
    // is open. The page itself may go as well, so it is checked through this guard after the wait.
    QPointer<OrdersPage> guard(this);
    // The dialog is a child of the page and would be deleted with it, hence a guarded pointer here
    // too.
    QPointer<OrderDetailsDialog> dialog = new OrderDetailsDialog(m_scope, order, session, this);
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    // Closing the details any other way ends here. `stillShown` has to pass before `this` is used
    // again below.
    if (!result || *result != OrderDetailsDialog::kRefund || !stillShown(guard))
        co_return;
    co_await refundFromOrders(this, std::move(session), std::move(order));
}

void OrdersPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Rows and cards hold finished text, so a new language means building them again.
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

// ---- Order details -----------------------------------------------------------------------------------------

bool OrderDetailsDialog::offersRefund(const LocalOrder &order, const LocalSession &session)
{
    // All three must hold: a draft has nothing to give back, a refund is not refunded again, and a
    // paid sale of a closed session is shown without the button.
    return order.state == QLatin1String("paid") && !isRefund(order) && session.state == QLatin1String("opened");
}

QString OrderDetailsDialog::lineSubtitle(const LocalOrderLine &line)
{
    QStringList parts;
    // A discount gets a real minus sign (U+2212) and is kept left to right, so sign, number and
    // percent stay together in Arabic. With no discount and no note the result is empty, and
    // `denseRow` then leaves the subtitle out.
    if (line.discount > 0)
        parts << ltr(QChar(0x2212) + qty(line.discount) + QLatin1Char('%'));
    if (line.note && !line.note->isEmpty())
        parts << isolated(*line.note);
    return parts.join(kSeparator);
}

OrderDetailsDialog::OrderDetailsDialog(AppScope &scope, LocalOrder order, LocalSession session, QWidget *page)
    : QDialog(page), m_scope(scope), m_order(std::move(order)), m_session(std::move(session)), m_page(page)
{
    setObjectName(QStringLiteral("admin.order"));
    const LivePtr<Catalog> catalog = scope.catalog();
    // Read once on opening; the dialog does not follow the catalog afterwards.
    const QString currency =
        catalog->hasError() || !catalog->current() ? QString() : catalog->current()->currencySymbol();
    const QString title = m_order.name + kSeparator + moneyText(m_order.amountTotal, currency);
    setWindowTitle(m_order.name);
    setAccessibleName(m_order.name);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(8);
    QLabel *heading = textLabel(QString(), 20, QFont::Bold);
    heading->setObjectName(QStringLiteral("admin.order.title"));
    column->addWidget(heading);

    auto *content = new QWidget;
    content->setFixedWidth(520);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    QLabel *who = textLabel(QString());
    who->setObjectName(QStringLiteral("admin.order.when"));
    body->addWidget(who);
    body->addSpacing(6);
    body->addWidget(dividerLine());

    std::vector<LocalOrderLine> lines;
    std::vector<LocalPayment> payments;
    // A failed read is logged and the dialog still opens. The lines are read first, so they are
    // still shown if only the payments fail.
    try {
        lines = scope.sellService().linesOf(m_order.uuid);
        payments = scope.sellService().paymentsOf(m_order.uuid);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Order details failed:" << failure.what();
    }
    int index = 0;
    // A line's texts, set in the reading order of the language in force (below).
    std::vector<std::pair<QLabel *, QString>> lineTexts;
    for (const LocalOrderLine &line : lines) {
        const QString key = QStringLiteral("admin.order.line.%1").arg(++index);
        // The quantity (negative in a refund) and the product each on their own, so "−1" never reads "1−".
        const QString name = qtyText(line.qty) + QStringLiteral(" × ") + isolated(line.productName);
        const QString subtitle = lineSubtitle(line);
        QWidget *row = denseRow(name, subtitle, moneyText(line.subtotalIncl, currency), key);
        lineTexts.emplace_back(row->findChild<QLabel *>(key + QStringLiteral(".title")), name);
        // A line without discount or note has no such label, so there is nothing to retranslate.
        if (auto *sub = row->findChild<QLabel *>(key + QStringLiteral(".subtitle")))
            lineTexts.emplace_back(sub, subtitle);
        body->addWidget(row);
    }
    body->addWidget(dividerLine());
    // Payments are numbered from 1 again under their own prefix, as "admin.order.payment.1".
    index = 0;
    for (const LocalPayment &payment : payments)
        body->addWidget(denseRow(payment.methodName, {}, moneyText(payment.amount, currency),
                                 QStringLiteral("admin.order.payment.%1").arg(++index)));
    if (m_order.lastError && !m_order.lastError->isEmpty()) {
        auto *error = new QLabel(*m_order.lastError);
        error->setObjectName(QStringLiteral("admin.order.error"));
        error->setProperty("kind", QStringLiteral("error"));
        error->setWordWrap(true);
        alignStart(error);
        body->addSpacing(8);
        body->addWidget(error);
    }
    column->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // `m_print` is made just for a paid order, so the code that uses it later tests it for null.
    if (m_order.state == QLatin1String("paid")) {
        m_print = makeButton(ButtonKind::text, QStringLiteral("admin.order.print"), QString());
        setIconOf(m_print, AppIcons::printer);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // one. Turning it off on all three keeps a stray Enter from printing or refunding.
        m_print->setAutoDefault(false);
        connect(m_print, &QPushButton::clicked, this, &OrderDetailsDialog::print);
        buttons->addWidget(m_print);
    }
    QPushButton *refund = nullptr;
    if (offersRefund(m_order, m_session)) {
        refund = makeButton(ButtonKind::text, QStringLiteral("admin.order.refund"), QString());
        setIconOf(refund, AppIcons::sync);
        refund->setAutoDefault(false);
        // The refund does not start here: the dialog closes with this code and `openDetails`
        // carries on from it, so the two dialogs do not stack.
        connect(refund, &QPushButton::clicked, this, [this] { done(kRefund); });
        buttons->addWidget(refund);
    }
    QPushButton *close = makeButton(ButtonKind::text, QStringLiteral("admin.order.close"), QString());
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // The lambda copies the label and button pointers and the list of line texts, so it must come
    // after all rows are built; a label added to `lineTexts` later would be missed.
    followLanguage(this, [=, this](const AppLocalizations &texts) {
        heading->setText(inReadingOrder(texts, title));
        for (const auto &[label, text] : lineTexts)
            label->setText(inReadingOrder(texts, text));
        // Each part on its own in Arabic, so the name and the time keep their right-to-left order.
        who->setText(inReadingOrder(texts, isolated(m_order.employeeName) + kSeparator) +
                     inReadingOrder(texts, ltr(localTime(m_order.paidAt.value_or(m_order.createdAt),
                                                         QStringLiteral("yyyy-MM-dd HH:mm")))));
        if (m_print)
            setButtonText(m_print, texts.text(QStringLiteral("Print"), QStringLiteral("طباعة")));
        if (refund)
            setButtonText(refund, texts.text(QStringLiteral("Refund"), QStringLiteral("مرتجع")));
        setButtonText(close, texts.text(QStringLiteral("Close"), QStringLiteral("إغلاق")));
    });
}

void OrderDetailsDialog::print()
{
    // The button is disabled while a print is running, so this also turns away a second call made
    // before the first has finished.
    if (!m_print || !m_print->isEnabled())
        return;
    // The outcome and any approval belong to the page, which stays when the details close.
    QWidget *screen = m_page ? m_page.data() : static_cast<QWidget *>(this);
    m_print->setEnabled(false);
    // The details may be closed and deleted before printing ends; the hook then finds a null
    // pointer and does nothing.
    QPointer<QPushButton> button(m_print);
    ActionHooks hooks;
    hooks.finished = [button] {
        if (button)
            button->setEnabled(true);
    };
    startAction(screen, reprintReceipt(screen, m_order.uuid), std::move(hooks));
}

QCoro::Task<> refundFromOrders(QWidget *page, LocalSession session, LocalOrder order)
{
    // Session and order are taken by value and moved on, so the refund does not depend on the row
    // or dialog it was started from.
    co_await showRefundDialog(page, std::move(session), std::optional<LocalOrder>(std::move(order)));
}

} // namespace zarvo
