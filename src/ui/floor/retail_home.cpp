/*
 * Builds a page for starting a sale or going back to a parked one, and keeps it up to date.
 * build() makes the whole widget tree in the current language and ends in refresh(), which turns
 * the drafts held into rows; a change of the drafts or of the catalog runs refresh() alone. m_rows
 * keeps the row widgets by sale uuid so that a refresh can use them again, and m_shown holds the
 * orders behind them, which a tap looks up. A language change builds everything anew, while a
 * palette or style change repaints the caption.
 */
#include "ui/floor/retail_home.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/floor/floors_data.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/row_cursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace zarvo {

namespace {

constexpr int kCardWidth = 640;

// The label has no parent until a layout takes it in. Mouse events pass through it, so a tap on a
// text that lies over a button still reaches the button.
QLabel *textLabel(const QString &text, bool bold, int pointDelta = 0)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(bold);
    if (pointDelta)
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // At the start side whatever the text's own direction (a Latin name in Arabic too).
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    return label;
}

// Texts change only where they differ: a label given its own text again would still be laid out anew.
void showText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// m_drafts is made from the member m_sessionUuid, as the parameter has been moved from by then;
// this relies on m_sessionUuid being declared before m_drafts. build() fills the page from what is
// already there, without waiting for a signal.
RetailHome::RetailHome(AppScope &scope, QString sessionUuid, OnSale onSale, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid)), m_onSale(std::move(onSale)),
      m_drafts(draftsProvider(scope, m_sessionUuid)), m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("retail.home"));
    build();
    connect(m_drafts.get(), &LiveBase::changed, this, &RetailHome::refresh);
    connect(m_catalog.get(), &LiveBase::changed, this, &RetailHome::refresh);
}

void RetailHome::build()
{
    const AppLocalizations &l10n = AppLocalizations::of(parentWidget() ? static_cast<QObject *>(parentWidget())
                                                                       : static_cast<QObject *>(&m_scope));
    // A widget takes no second layout, so the old one must go before the new one is set at the
    // end. On the first call there is nothing to delete.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_rows.reset();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(18);

    const QString newSaleText = l10n.text(QStringLiteral("New sale"), QStringLiteral("بيع جديد"));
    QPushButton *newSale = makeButton(ButtonKind::filled, QStringLiteral("retail.newSale"), newSaleText);
    // The one large control of the page, taller than the theme's filled buttons. Its picture and text are labels
    // of its own, centred together in both directions.
    newSale->setStyleSheet(QStringLiteral("QPushButton { min-height: 96px; }"));
    newSale->setText(QString());
    auto *face = new QHBoxLayout(newSale);
    face->setSpacing(14);
    face->addStretch(1);
    auto *icon = new AppIcon(AppIcons::register_, 40);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(icon);
    QLabel *caption = textLabel(newSaleText, true);
    QFont big = caption->font();
    big.setPixelSize(26);
    caption->setFont(big);
    // Kept so that paintCaption() can recolour the label later. The member is a QPointer and turns
    // null when a rebuild deletes the label.
    m_newSaleCaption = caption;
    paintCaption();
    face->addWidget(caption);
    face->addStretch(1);
    connect(newSale, &QPushButton::clicked, this, [this] {
        if (m_onSale)
            m_onSale(std::nullopt);
    });
    column->addWidget(newSale);

    column->addWidget(
        new SectionTitle(AppIcons::shop, l10n.text(QStringLiteral("Parked sales"), QStringLiteral("مبيعات معلّقة"))));
    auto *rowsBox = new QWidget;
    auto *rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // The rows stand between the notice of no parked sale, first, and the stretch, last.
    m_empty = new QLabel(l10n.text(
        QStringLiteral("No parked sales. Leave a sale with Back to park it and serve the next customer."),
        QStringLiteral("لا توجد مبيعات معلّقة. اخرج من عملية البيع بزر الرجوع لتعليقها وخدمة العميل التالي.")));
    m_empty->setObjectName(QStringLiteral("retail.empty"));
    m_empty->setWordWrap(true);
    m_empty->setProperty("kind", QStringLiteral("hint"));
    rows->addWidget(m_empty);
    rows->addStretch(1);
    // Index 1 is the place after the notice, which stands at 0.
    m_rows.emplace(rows, 1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(rowsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() turns on the background fill of the widget it is given, so switching it off for
    // rowsBox must come after that call. With both fills off the card shows through.
    scroll->viewport()->setAutoFillBackground(false);
    rowsBox->setAutoFillBackground(false);
    RowCursor::forColumn(scroll, rows, u"retail.parked."_qs);
    column->addWidget(scroll, 1);

    auto *card = new GlassCard(content, 16);
    card->setMaximumWidth(kCardWidth);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // The card takes nearly all the width up to its maximum, and the equal stretches keep it
    // centred beyond that. With 968 pixels inside the margins the card gets 640 and each side
    // about 164.
    outer->addStretch(1);
    outer->addWidget(card, 100);
    outer->addStretch(1);
    refresh();
}

void RetailHome::refresh()
{
    if (!m_rows)
        return;
    // Before the drafts have a first value the list is empty and the notice shows. Likewise the
    // currency symbol is empty until the catalog has a value, whose change brings us here again.
    m_shown = m_drafts->current() ? parkedSales(*m_drafts->current()) : std::vector<LocalOrder>();
    const QString symbol = m_catalog->current() ? m_catalog->current()->currencySymbol() : QString();
    m_empty->setVisible(m_shown.empty());
    // Hours and minutes, on the 12- or 24-hour clock the system uses.
    const QLocale locale = QLocale::system();
    // The system's short format tells which clock is in use, by its AM/PM mark. Five past two in
    // the afternoon becomes "2:05 PM" or "14:05" in an English locale.
    const bool twelveHours = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive);
    const QString clockFormat = twelveHours ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm");
    for (const LocalOrder &order : m_shown) {
        const QString key = QStringLiteral("retail.parked.") + order.name;
        QWidget *row = m_rows->take(order.uuid);
        // A row is known by its sale's name: a sale under another name is shown by a new row.
        if (row && row->objectName() != key) {
            // The labels are found below by names that begin with the key. In a row made under the
            // old name those lookups would give null, so the row can't be used again.
            m_rows->letGo(row);
            row = nullptr;
        }
        if (!row) {
            QPushButton *button = makeButton(ButtonKind::outlined, key, order.name);
            button->setStyleSheet(QStringLiteral("QPushButton { min-height: 56px; }"));
            auto *line = new QHBoxLayout(button);
            line->setContentsMargins(16, 8, 16, 8);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            // The labels start empty; the code after this block fills new and reused rows alike.
            for (const auto &[part, bold, size] :
                 {std::tuple{u".name"_qs, true, 1}, std::tuple{u".detail"_qs, false, 0}}) {
                QLabel *label = textLabel(QString(), bold, size);
                label->setObjectName(key + part);
                texts->addWidget(label);
            }
            line->addLayout(texts, 1);
            QLabel *amount = textLabel(QString(), true, 2);
            amount->setObjectName(key + QStringLiteral(".total"));
            line->addWidget(amount);
            // The texts make the row: an empty button text keeps Qt from drawing it over them.
            button->setText(QString());
            // The sale as it is at the tap.
            connect(button, &QPushButton::clicked, this, [this, uuid = order.uuid] {
                // The row can outlive the refresh that made it, so the click keeps the uuid and
                // not the order, whose total may have changed since. A sale no longer in the list
                // does nothing.
                const auto sale = std::find_if(m_shown.begin(), m_shown.end(),
                                               [&uuid](const LocalOrder &shown) { return shown.uuid == uuid; });
                if (sale != m_shown.end() && m_onSale)
                    m_onSale(*sale);
            });
            row = button;
        }
        const QString time = locale.toString(order.createdAt.toLocal().toQDateTime().time(), clockFormat);
        showText(row->findChild<QLabel *>(key + u".name"_qs), order.name);
        showText(row->findChild<QLabel *>(key + u".detail"_qs),
                 order.employeeName + QStringLiteral("  ·  ") + ltr(time));
        showText(row->findChild<QLabel *>(key + u".total"_qs), moneyText(order.amountTotal, symbol));
        m_rows->place(order.uuid, row);
    }
    // Comes after the loop, when each sale shown has its row placed; a row not taken by then
    // belongs to a sale that is no longer shown.
    m_rows->finish();
}

void RetailHome::paintCaption()
{
    // The filled button's text colour, which the style sheet gives the button but not the labels on it.
    if (!m_newSaleCaption)
        return;
    const QString color = appThemeInForce().colors.onPrimary.name();
    const QString sheet = QStringLiteral("color: %1;").arg(color);
    // Setting a style sheet makes Qt polish the label again, so one that is already in place is
    // left alone.
    if (m_newSaleCaption->styleSheet() != sheet)
        m_newSaleCaption->setStyleSheet(sheet);
}

void RetailHome::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The texts are fixed when the widgets are made, so a new language needs new widgets. m_drafts
    // and m_catalog stay as they are, and the rows come back from them.
    if (event->type() == QEvent::LanguageChange)
        build();
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintCaption();
}

} // namespace zarvo
