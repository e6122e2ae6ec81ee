#include "ui/session/close_session_screen.h"

#include "domain/money.h"
#include "domain/pricing.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/receipt_labels.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sell/sell_exception.h"
#include "ui/session/open_orders_dialog.h"
#include "ui/session/session_report.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcCloseSession, "zarvo.session")

constexpr int kStatWidth = 210;
constexpr int kStatColumns = 4;
// The difference beside the counted cash: its room is kept while it is hidden, so that the notes never move, and its
// text is drawn smaller where a large figure would not fit at its size.
constexpr int kDifferenceWidth = 300;
constexpr int kDifferencePixels = 22;
constexpr int kSmallestDifferencePixels = 12;
// Two expected amounts closer than this are the same amount of cash.
constexpr double kHalfCent = 0.005;

void setTone(QLabel *label, bool bad)
{
    if (bad) {
        label->setProperty("kind", QStringLiteral("error"));
        label->setStyleSheet(QString());
    } else {
        label->setProperty("kind", QVariant());
        label->setStyleSheet(QStringLiteral("color: %1;").arg(goodColor().name()));
    }
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Texts keep to the start side of the line whatever their own script (a Latin method name in Arabic).
QLabel *textLabel(const QString &text, int pixelSize = 0, bool bold = false)
{
    auto *label = new QLabel(text);
    alignStart(label);
    QFont font = label->font();
    if (pixelSize)
        font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A text at the start and an amount, read left to right, at the end.
QWidget *amountRow(const QString &text, const QString &amount, const QString &key = {}, bool bold = false,
                   int indent = 0)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    // The indent goes on the start side.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        line->setContentsMargins(0, 0, indent, 0);
    else
        line->setContentsMargins(indent, 0, 0, 0);
    QLabel *caption = textLabel(text, indent ? 13 : 0, bold);
    if (indent)
        caption->setProperty("kind", u"hint"_qs);
    caption->setWordWrap(true);
    line->addWidget(caption, 1);
    QLabel *value = textLabel(amount, indent ? 13 : 0, bold);
    if (!key.isEmpty())
        value->setObjectName(key);
    line->addWidget(value);
    return row;
}

// One figure of the summary: an icon, the value in large type over its label.
QWidget *statCard(AppIcons icon, const QString &value, const QString &label, const QString &key)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    column->addWidget(new AppIcon(icon, 26));
    QLabel *shown = textLabel(value, 24, true);
    shown->setObjectName(key);
    column->addWidget(shown);
    QLabel *caption = textLabel(label);
    caption->setProperty("kind", u"hint"_qs);
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto *card = new GlassCard(box, 0);
    card->setFixedWidth(kStatWidth);
    return card;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

namespace {

// What the summary is computed from, read cheaply: the session row and the sums of the session's paid orders and
// cash moves. Paid orders (with their lines and payments) and cash moves never change once written except for their
// upload state, which is left out, so a write that leaves this as it was leaves the summary as it was.
struct SummaryInputs {
    std::optional<LocalSession> session;
    std::vector<SqlRow> sums;
    bool operator==(const SummaryInputs &) const = default;
};

SummaryInputs summaryInputs(AppDatabase &database, const QString &sessionUuid)
{
    SummaryInputs inputs;
    inputs.session = database.selectOptional<LocalSession>(Query().eq(QStringLiteral("uuid"), sessionUuid));
    if (inputs.session) {
        inputs.session->syncState.clear();
        inputs.session->serverId.reset();
        inputs.session->lastError.reset();
    }
    inputs.sums = database.rawSelect(
        QStringLiteral("SELECT count(*), total(amount_total), total(amount_tax), total(amount_paid), "
                       "total(amount_return), max(paid_at), "
                       "(SELECT count(*) FROM local_cash_moves WHERE session_uuid = ?1), "
                       "(SELECT total(amount) FROM local_cash_moves WHERE session_uuid = ?1), "
                       "(SELECT max(created_at) FROM local_cash_moves WHERE session_uuid = ?1) "
                       "FROM local_orders WHERE session_uuid = ?1 AND state = 'paid'"),
        {sessionUuid});
    return inputs;
}

} // namespace

LivePtr<SessionSummary> watchSessionSummary(AppDatabase &database, const QString &sessionUuid)
{
    AppDatabase *store = &database;
    auto inputs = std::make_shared<std::optional<SummaryInputs>>();
    auto live = std::make_shared<Live<SessionSummary>>([store, sessionUuid, inputs] {
        *inputs = summaryInputs(*store, sessionUuid);
        return SessionReportService(*store).summary(sessionUuid);
    });
    const TableSet tables{LocalSession::table().name(), LocalOrder::table().name(), LocalPayment::table().name(),
                          LocalCashMove::table().name()};
    // Computed on the turn after the write rather than inside it, and only when what it is made of changed: a
    // busy session's summary costs milliseconds, which would otherwise add to the writer's own turn (an upload pass
    // marking a slice of orders sent). Writes that come before that turn are taken in by the one computation.
    Live<SessionSummary> *value = live.get();
    auto queued = std::make_shared<bool>(false);
    QObject::connect(&database, &AppDatabase::tablesChanged, value,
                     [value, store, sessionUuid, tables, queued, inputs](const TableSet &changed) {
                         if (*queued || !changed.intersects(tables))
                             return;
                         *queued = true;
                         QTimer::singleShot(0, value, [value, store, sessionUuid, queued, inputs] {
                             *queued = false;
                             try {
                                 if (*inputs && !value->hasError() && summaryInputs(*store, sessionUuid) == **inputs)
                                     return;
                             } catch (const std::exception &failure) {
                                 qCWarning(lcCloseSession).noquote()
                                     << "Session summary inputs failed:" << failure.what();
                             }
                             value->refresh();
                         });
                     });
    return live;
}

std::optional<Decimal> CloseSessionScreen::countedValue(const QString &text)
{
    return readAmount(text);
}

CloseSessionScreen::CloseSessionScreen(AppScope &scope, QString sessionUuid, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid)), m_blocks(&scope.blocks()),
      m_summary(watchSessionSummary(scope.database(), m_sessionUuid)), m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("close"));
    build();
    connect(m_summary.get(), &LiveBase::changed, this, &CloseSessionScreen::redraw);
    connect(m_catalog.get(), &LiveBase::changed, this, &CloseSessionScreen::redraw);
    redraw();
}

void CloseSessionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_reported)
        return;
    m_reported = true;
    // Reported once the first frame is on view.
    QPointer<CloseSessionScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (stillShown(self))
            self->m_scope.uiSnapshot().set(QStringLiteral("close_session"));
    });
}

CloseSessionScreen::~CloseSessionScreen()
{
    // Whatever the screen raised ends with it.
    if (m_blocks)
        m_blocks->clear();
}

void CloseSessionScreen::build()
{
    const AppLocalizations &l10n = AppLocalizations::of(parentWidget() ? static_cast<QObject *>(parentWidget())
                                                                       : static_cast<QObject *>(&m_scope));

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(24, 12, 24, 0);
    page->setSpacing(8);

    // The bar: the way back and the title.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    QPushButton *back = makeButton(ButtonKind::text, u"close.back"_qs, l10n.text(u"Back"_qs, u"رجوع"_qs));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    bar->addWidget(back);
    bar->addWidget(new AppIcon(AppIcons::register_, 30));
    QLabel *title = textLabel(l10n.text(u"Close session"_qs, u"إغلاق الجلسة"_qs));
    title->setObjectName(u"close.title"_qs);
    title->setProperty("kind", u"sectionTitle"_qs);
    bar->addWidget(title, 1);
    page->addLayout(bar);

    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(u"close.progress"_qs);
    spinner->setRange(0, 0);
    spinner->setFixedWidth(240);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    page->addWidget(m_loading, 1);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 8, 0, 24);
    body->setSpacing(20);

    auto *statsBox = new QWidget;
    m_stats = new QGridLayout(statsBox);
    m_stats->setContentsMargins(0, 0, 0, 0);
    m_stats->setSpacing(12);
    // One column as wide as a row of four figures, centred in the page.
    auto *columnBox = new QWidget;
    columnBox->setFixedWidth(kStatColumns * kStatWidth + (kStatColumns - 1) * 12);
    auto *columnLayout = new QVBoxLayout(columnBox);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(20);
    columnLayout->addWidget(statsBox, 0, Qt::AlignLeading);
    body->addWidget(columnBox, 0, Qt::AlignHCenter);

    auto *cashBox = new QWidget;
    auto *cash = new QVBoxLayout(cashBox);
    cash->setContentsMargins(24, 20, 24, 20);
    cash->setSpacing(10);
    cash->addWidget(new SectionTitle(AppIcons::payments, l10n.text(u"Cash in / out"_qs, u"إيداع / سحب نقدي"_qs)));
    auto *drawerBox = new QWidget;
    m_drawer = new QVBoxLayout(drawerBox);
    m_drawer->setContentsMargins(0, 0, 0, 0);
    m_drawer->setSpacing(6);
    cash->addWidget(drawerBox);

    auto *cashCard = new GlassCard(cashBox, 0);
    columnLayout->addWidget(cashCard);
    body->addStretch(1);

    // The count and the close stay in view under the figures, which scroll when the window is too low for them.
    auto *countBox = new QWidget;
    auto *count = new QVBoxLayout(countBox);
    count->setContentsMargins(24, 14, 24, 14);
    count->setSpacing(10);
    auto *expectedRow = new QHBoxLayout;
    expectedRow->addWidget(textLabel(l10n.text(u"Expected in drawer"_qs, u"المتوقع في الدرج"_qs), 0, true), 1);
    m_expected = textLabel(QString(), 0, true);
    m_expected->setObjectName(u"close.expected"_qs);
    expectedRow->addWidget(m_expected);
    count->addLayout(expectedRow);

    // Counted cash with its difference beside it, and the notes.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(16);
    fields->setVerticalSpacing(4);
    const QString countedCaption = l10n.text(u"Counted cash"_qs, u"النقد المعدود"_qs);
    fields->addWidget(textLabel(countedCaption), 0, 0);
    m_counted = new QLineEdit;
    m_counted->setObjectName(u"close.counted"_qs);
    m_counted->setAccessibleName(countedCaption);
    m_counted->setPlaceholderText(u"0.00"_qs);
    m_counted->setFixedWidth(220);
    // An amount reads left to right in every language.
    m_counted->setLayoutDirection(Qt::LeftToRight);
    m_counted->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_counted->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QWidget *countedNote = guardMoneyField(m_counted);
    connect(m_counted, &QLineEdit::textChanged, this, &CloseSessionScreen::redrawCounted);
    // A scan reaching the count, or the count emptied, redraws the difference.
    watchAmountState(m_counted, this, [this] { redrawCounted(); });
    fields->addWidget(m_counted, 1, 0);
    m_difference = textLabel(QString(), kDifferencePixels, true);
    m_difference->setObjectName(u"close.difference"_qs);
    m_difference->setFixedWidth(kDifferenceWidth);
    QSizePolicy differencePolicy = m_difference->sizePolicy();
    differencePolicy.setRetainSizeWhenHidden(true);
    m_difference->setSizePolicy(differencePolicy);
    fields->addWidget(m_difference, 1, 1);
    // What a scan into the count means, under the count and its difference.
    fields->addWidget(countedNote, 2, 0, 1, 2);

    const QString notesCaption = l10n.text(u"Notes"_qs, u"ملاحظات"_qs);
    fields->addWidget(textLabel(notesCaption), 0, 2);
    m_notes = new QLineEdit;
    m_notes->setObjectName(u"close.notes"_qs);
    m_notes->setAccessibleName(notesCaption);
    fields->addWidget(m_notes, 1, 2);
    fields->setColumnStretch(2, 1);
    count->addLayout(fields);

    m_errorLine = new QLabel;
    m_errorLine->setObjectName(u"close.error"_qs);
    m_errorLine->setProperty("kind", u"error"_qs);
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    count->addWidget(m_errorLine);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_xReport = makeButton(ButtonKind::outlined, u"close.xreport"_qs, l10n.text(u"X report"_qs, u"تقرير X"_qs));
    m_xReport->setIcon(QIcon(appIconPixmap(AppIcons::printer, 22, devicePixelRatioF())));
    m_xReport->setMinimumHeight(48);
    connect(m_xReport, &QPushButton::clicked, this, &CloseSessionScreen::printX);
    buttons->addWidget(m_xReport);
    m_submit = makeButton(ButtonKind::filled, u"close.submit"_qs,
                          l10n.text(u"Close session & Z report"_qs, u"إغلاق الجلسة وتقرير Z"_qs));
    // A lone "&" would mark a mnemonic and vanish from the caption.
    m_submit->setText(QString(m_submit->text()).replace(u'&', u"&&"_qs));
    m_submit->setMinimumHeight(48);
    connect(m_submit, &QPushButton::clicked, this, &CloseSessionScreen::startClose);
    buttons->addWidget(m_submit, 1);
    count->addLayout(buttons);

    auto *countCard = new GlassCard(countBox, 0);
    countCard->setObjectName(u"close.count"_qs);
    // The count and the close stay in sight under any message.
    keepClearOfMessages(countCard);
    countCard->setFixedWidth(kStatColumns * kStatWidth + (kStatColumns - 1) * 12);
    m_footer = new QWidget;
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 12);
    footer->addWidget(countCard, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea;
    scroll->setWidget(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget "
                          u"{ background: transparent; }"_qs);
    page->addWidget(scroll, 1);
    page->addWidget(m_footer);
    // The count's card lines up with the cards above it, which the scroll bar moves aside while it shows.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_footer, [scroll, footer](int, int maximum) {
        const int bar = maximum > 0 ? scroll->verticalScrollBar()->sizeHint().width() : 0;
        const bool rightToLeft = scroll->layoutDirection() == Qt::RightToLeft;
        footer->setContentsMargins(rightToLeft ? bar : 0, 0, rightToLeft ? 0 : bar, 12);
    });
    m_body = scroll;

    const bool dark = themeInfo(currentAppTheme()).dark;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *background =
        new ArtBackground(dark ? u"assets/backgrounds/home_bg_dark.png"_qs : u"assets/backgrounds/home_bg_light.png"_qs,
                          nullptr, m_scope.theme());
    background->layout()->addWidget(content);
    layout->addWidget(background);
}

void CloseSessionScreen::redraw()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const std::optional<SessionSummary> &summary = m_summary->current();
    m_loading->setVisible(!summary);
    m_body->setVisible(bool(summary));
    m_footer->setVisible(bool(summary));
    if (!summary)
        return;
    const QString symbol = m_catalog->current() ? m_catalog->current()->currencySymbol() : QString();
    const auto amount = [&symbol](double value) { return moneyText(value, symbol); };

    clearLayout(m_stats);
    std::vector<QWidget *> cards;
    cards.push_back(statCard(AppIcons::register_, numberText(QString::number(summary->orderCount)),
                             l10n.text(u"Orders"_qs, u"الطلبات"_qs), u"close.stat.orders"_qs));
    cards.push_back(statCard(AppIcons::payments, amount(summary->total), l10n.text(u"Total"_qs, u"الإجمالي"_qs),
                             u"close.stat.total"_qs));
    cards.push_back(
        statCard(AppIcons::taxes, amount(summary->tax), l10n.text(u"Taxes"_qs, u"الضرائب"_qs), u"close.stat.taxes"_qs));
    int index = 0;
    for (const AmountRow &row : summary->byPayment)
        cards.push_back(
            statCard(AppIcons::payments, amount(row.amount), row.label, u"close.stat.method.%1"_qs.arg(index++)));
    for (std::size_t i = 0; i < cards.size(); ++i)
        m_stats->addWidget(cards[i], int(i) / kStatColumns, int(i) % kStatColumns);

    clearLayout(m_drawer);
    m_drawer->addWidget(amountRow(l10n.text(u"Opening cash"_qs, u"نقد الافتتاح"_qs),
                                  amount(summary->session.openingCash), u"close.opening"_qs));
    m_drawer->addWidget(amountRow(ReceiptLabels::of(l10n.isEnglish() ? u"en" : u"ar").text(u"cash_sales"),
                                  amount(summary->cashSales), u"close.cashSales"_qs));
    m_drawer->addWidget(
        amountRow(l10n.text(u"Cash in"_qs, u"إيداع نقدي"_qs), amount(summary->cashIn), u"close.cashIn"_qs));
    m_drawer->addWidget(
        amountRow(l10n.text(u"Cash out"_qs, u"سحب نقدي"_qs), amount(-summary->cashOut), u"close.cashOut"_qs));
    index = 0;
    // The reason and the cashier's name are each drawn in their own direction, in the order of the screen's language.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (const AmountRow &row : summary->cashMoves) {
        QString detail = row.detail.value_or(QString());
        if (!row.reason.isEmpty() || !row.employee.isEmpty())
            detail = lineInReadingOrder(rightToLeft, isolated(row.reason) + u" · "_qs + isolated(row.employee));
        m_drawer->addWidget(amountRow(detail, amount(row.amount), u"close.move.%1"_qs.arg(index++), false, 24));
    }
    m_expected->setText(amount(summary->expectedCash()));
    redrawCounted();
}

void CloseSessionScreen::redrawCounted()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const std::optional<Decimal> counted = countedValue(m_counted->text());
    const std::optional<SessionSummary> &summary = m_summary->current();
    // A scanner's code in the count is no count: no difference is drawn for it.
    if (counted && summary && amountState(m_counted) != AmountState::held) {
        const QString symbol = m_catalog->current() ? m_catalog->current()->currencySymbol() : QString();
        const double expected = summary->expectedCash();
        // Exact: 100.005 counted against 100.00 is half a cent over, which a difference of doubles would miss.
        const Decimal gap = *counted - Pricing::dec(expected);
        const QString shown = moneyText(gap.rounded(2).toDouble(), symbol);
        const QString text = l10n.text(u"Difference"_qs, u"الفرق"_qs) + u": "_qs + shown;
        m_difference->setText(text);
        m_difference->setAccessibleName(m_difference->text());
        setTone(m_difference, gap.abs() >= Decimal::parse(std::string_view("0.005")));
        // The tone's style decides the drawn font, so the size that fits is given there too.
        QFont font = m_difference->font();
        int pixels = kDifferencePixels;
        for (; pixels > kSmallestDifferencePixels; --pixels) {
            font.setPixelSize(pixels);
            if (QFontMetrics(font).horizontalAdvance(text) <= kDifferenceWidth)
                break;
        }
        m_difference->setStyleSheet(m_difference->styleSheet() + u" font-size: %1px;"_qs.arg(pixels));
        m_difference->show();
    } else {
        m_difference->hide();
    }
    m_submit->setEnabled(!m_busy && counted.has_value());
}

void CloseSessionScreen::setError(const QString &text)
{
    m_error = text;
    m_errorLine->setText(text);
    m_errorLine->setVisible(!text.isEmpty());
}

void CloseSessionScreen::printX()
{
    if (m_printingX)
        return;
    m_printingX = true;
    m_xReport->setEnabled(false);
    QPointer<CloseSessionScreen> self(this);
    startAction(this, printSessionReport(this, m_sessionUuid, false), {{}, [self] {
                                                                           if (!self)
                                                                               return;
                                                                           self->m_printingX = false;
                                                                           self->m_xReport->setEnabled(true);
                                                                       }});
}

void CloseSessionScreen::startClose()
{
    if (m_busy || !countedValue(m_counted->text()) || !amountsReadyToSave(this, [this] { startClose(); }))
        return;
    m_busy = true;
    redrawCounted();
    QPointer<CloseSessionScreen> self(this);
    startAction(this, close(),
                {[self](const QString &sentence) {
                     if (self)
                         self->setError(sentence);
                 },
                 [self] {
                     if (!self)
                         return;
                     self->m_busy = false;
                     self->redrawCounted();
                 }});
}

QCoro::Task<> CloseSessionScreen::close()
{
    QPointer<CloseSessionScreen> self(this);
    // The counted cash and notes of the press, the same for a retry after the open-orders dialog.
    const double counted = countedValue(m_counted->text()).value_or(Decimal()).toDouble();
    const QString notes = m_notes->text();
    bool afterDialog = false;
    for (;;) {
        QCoro::Task<bool> attempt = tryClose(counted, notes, afterDialog);
        const bool finished = co_await std::move(attempt);
        if (finished || !stillShown(self))
            co_return;
        afterDialog = true;
    }
}

void CloseSessionScreen::countAgain()
{
    // The open orders that refused the close are settled and the close waits for a new count. The raised block
    // stays until a close succeeds (or the screen goes away): the session is still not closed.
    const AppLocalizations &l10n = AppLocalizations::of(this);
    setError(l10n.text(u"The cash expected in the drawer changed while the open orders were settled. Count the "
                       u"drawer again."_qs,
                       u"تغيّر النقد المتوقع في الدرج أثناء تسوية الطلبات المفتوحة. عُدّ الدرج مرة أخرى."_qs));
    m_counted->clear();
    m_counted->setFocus();
}

QCoro::Task<bool> CloseSessionScreen::tryClose(double counted, QString notes, bool afterDialog)
{
    QPointer<CloseSessionScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    AppScope &scope = m_scope;
    const QString sessionUuid = m_sessionUuid;
    std::optional<SellException> refused;
    try {
        scope.sellService().closeSession(sessionUuid, notes, counted);
    } catch (const SellException &refusal) {
        if (refusal.kind() != SellCode::OpenOrders)
            throw;
        refused = refusal;
    }
    if (refused) {
        if (!stillShown(self))
            co_return true;
        if (m_blocks) {
            // The block names the order the close met now; one met by an earlier press is no longer news.
            m_blocks->clear();
            m_blocks->raise(LiveBlock::openOrders(refused->message(), scope.clock()()));
        }
        if (afterDialog) {
            // The dialog found nothing more to resolve, yet the close is still refused: say why rather than loop.
            setError(errorText(l10n, *refused));
            co_return true;
        }
        setError(QString());
        // What the drawer should hold as the cash was counted: paying an open order in cash, or a cash move, while
        // the dialog is open changes it, and the count no longer stands.
        const double expected = SessionReportService(scope.database()).summary(sessionUuid).expectedCash();
        QCoro::Task<bool> asking = OpenOrdersBlockDialog::ask(this, sessionUuid);
        const bool resolved = co_await std::move(asking);
        if (!resolved || !stillShown(self))
            co_return true;
        const double expectedNow = SessionReportService(scope.database()).summary(sessionUuid).expectedCash();
        if (std::abs(expectedNow - expected) >= kHalfCent) {
            countAgain();
            co_return true;
        }
        co_return false;
    }

    // The session is closed from here on: whatever the report does, the upload starts and the till goes home.
    if (m_blocks)
        m_blocks->clear();
    if (stillShown(self)) {
        std::exception_ptr reportFailure;
        try {
            QCoro::Task<> report = printSessionReport(this, sessionUuid, true);
            co_await std::move(report);
        } catch (const std::exception &failure) {
            qCWarning(lcCloseSession).noquote() << "Z report failed:" << failure.what();
            reportFailure = std::current_exception();
        }
        if (reportFailure && stillShown(self))
            showSnack(this, errorText(AppLocalizations::of(this), reportFailure), 6000);
    }
    scope.syncWorker().run();
    if (stillShown(self)) {
        if (Navigator *navigator = Navigator::of(self))
            navigator->popToFirst();
    }
    co_return true;
}

} // namespace zarvo
