/*
 * Lets the user choose one customer from those in the local store. pickCustomer loads the whole
 * list once, opens the dialog on it and waits; the dialog filters that list in memory and rebuilds
 * its rows when the search text changes. m_shown points into m_customers, so that vector must keep
 * its elements in place while the dialog lives. A tap on a row, or Enter in the search with one
 * match, goes through choose, which stores the customer and closes the dialog; cancelling or
 * losing the screen ends with no customer.
 */
#include "ui/payment/customer_picker.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "l10n/app_localizations.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/screen_flow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zarvo {

namespace {

std::optional<QString> textOf(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

bool missingOrNull(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null();
}

QString nameText(const Json &object, std::int64_t id)
{
    // Id 7 without a name reads as #7; a name that is not a string is shown as its JSON text, so
    // false becomes the word false.
    if (missingOrNull(object, "name"))
        return QStringLiteral("#%1").arg(id);
    const Json &name = object.at("name");
    if (name.is_string())
        return QString::fromStdString(name.get<std::string>());
    return QString::fromStdString(name.dump());
}

// A tappable customer row: the person icon, the name and the phone below it.
QPushButton *customerRow(const CustomerRef &customer)
{
    auto *row = new QPushButton;
    // The dialog's constructor gives RowCursor::forColumn the same "customer." prefix, so the two
    // have to change together.
    row->setObjectName(QStringLiteral("customer.%1").arg(customer.id));
    row->setAccessibleName(customer.name);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    // A push button's size hint covers its own text and icon, not a layout inside it, so the
    // height is set here, with more for a second line.
    row->setMinimumHeight(customer.phone ? 56 : 44);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(12);
    auto *icon = new AppIcon(AppIcons::user, 24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new QLabel(customer.name);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // A Latin name keeps to the row's start side in Arabic too.
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout, as the side
    // picked here is already final. The phone label does without it because its own direction is
    // left to right.
    name->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    texts->addWidget(name);
    if (customer.phone) {
        // Phone numbers read left to right in Arabic too.
        auto *phone = new QLabel(*customer.phone);
        phone->setObjectName(QStringLiteral("customer.%1.phone").arg(customer.id));
        phone->setLayoutDirection(Qt::LeftToRight);
        phone->setAlignment(Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        phone->setAttribute(Qt::WA_TransparentForMouseEvents);
        phone->setEnabled(false);
        texts->addWidget(phone);
    }
    line->addLayout(texts, 1);
    return row;
}

} // namespace

std::vector<CustomerRef> loadCustomers(AppDatabase &database)
{
    std::vector<CustomerRef> customers;
    for (const MasterRecord &record :
         database.select<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.partner")))) {
        const std::optional<Json> json = parseJson(record.data);
        // A record that does not parse, or is not an object, is left out and the rest still load.
        if (!json || !json->is_object())
            continue;
        CustomerRef customer{record.id, nameText(*json, record.id), std::nullopt};
        // The mobile number is read only when phone is missing or null.
        customer.phone = missingOrNull(*json, "phone") ? textOf(*json, "mobile") : textOf(*json, "phone");
        customers.push_back(std::move(customer));
    }
    // By character codes, without language rules; equal names keep the store's order.
    std::stable_sort(customers.begin(), customers.end(), [](const CustomerRef &a, const CustomerRef &b) {
        // Lower case puts adam before Bob, while é follows z because its code is higher. The
        // lower-cased strings are temporaries that last to the end of this expression, which is as
        // long as the comparison needs them.
        return QStringView(a.name.toLower()).compare(b.name.toLower(), Qt::CaseSensitive) < 0;
    });
    return customers;
}

CustomerPickerDialog::CustomerPickerDialog(std::vector<CustomerRef> customers, QWidget *parent)
    : QDialog(parent), m_customers(std::move(customers))
{
    setObjectName(QStringLiteral("customer"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(10);
    auto *heading = new SectionTitle(AppIcons::user, QString());
    column->addWidget(heading);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("customer.search"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::textChanged, this, &CustomerPickerDialog::rebuild);
    // Enter in the search chooses the only customer that matches it.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Tests the filtered list, so a store with a single customer needs no search text; with
        // none or several shown, Enter chooses nothing here.
        if (m_shown.size() == 1)
            choose(*m_shown.front());
    });
    column->addWidget(m_search);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("customer.list"));
    scroll->setFixedSize(420, 420);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list lies on the dialog's own surface, not in a white box.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("customer.rows"));
    // The dot in the object name is escaped, since in a selector it would start a class name.
    m_list->setStyleSheet(QStringLiteral("QWidget#customer\\.rows { background: transparent; }"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    // Tab from the search reaches the list; Enter or Space chooses its current row.
    RowCursor::forColumn(scroll, m_rows, u"customer."_qs);
    column->addWidget(scroll);
    // Lies over the scroll area outside any layout. Its place is worked out once, 388 by 388 after
    // the margins of 16, which holds because the area has a fixed size.
    m_empty = new QLabel(scroll);
    m_empty->setObjectName(QStringLiteral("customer.empty"));
    m_empty->setProperty("kind", QStringLiteral("hint"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setGeometry(QRect(QPoint(0, 0), scroll->size()).adjusted(16, 16, -16, -16));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("customer.cancel"), QString());
    // Push buttons in a dialog are auto-default, so without this Enter in the search could press
    // Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    followLanguage(this, [this, heading, cancel](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Choose a customer"_qs, u"اختر العميل"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        heading->titleLabel()->setText(title);
        const QString hint = l10n.text(u"Search customers"_qs, u"ابحث عن عميل"_qs);
        m_search->setPlaceholderText(hint);
        m_search->setAccessibleName(hint);
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        // m_customers does not change after construction, so a search never needs to switch
        // between these two texts.
        m_empty->setText(m_customers.empty()
                             ? l10n.text(u"No customers yet. Customers are added on the server."_qs,
                                         u"لا يوجد عملاء بعد. يُضاف العملاء على الخادم."_qs)
                             : l10n.text(u"No customer matches the search."_qs, u"لا يوجد عميل يطابق البحث."_qs));
    });

    rebuild();
    m_search->setFocus();
}

std::vector<CustomerRef> CustomerPickerDialog::shownCustomers() const
{
    std::vector<CustomerRef> shown;
    for (const CustomerRef *customer : m_shown)
        shown.push_back(*customer);
    return shown;
}

void CustomerPickerDialog::rebuild()
{
    const QString query = m_search->text().trimmed().toLower();
    m_shown.clear();
    for (const CustomerRef &customer : m_customers) {
        // The limit counts matches, so a longer search text can bring up customers that were cut
        // off before.
        if (int(m_shown.size()) >= maxRows)
            break;
        // The name is compared in lower case and the phone as stored: ali finds Khalid, but 5501
        // does not find 55 01.
        if (query.isEmpty() || customer.name.toLower().contains(query) ||
            (customer.phone && customer.phone->contains(query)))
            m_shown.push_back(&customer);
    }
    // Taking an item out of the layout leaves its widget alive. It is hidden at once because
    // deleteLater waits for the event loop, and the old row would stay on screen until then. The
    // stretch has no widget to remove.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const CustomerRef *customer : m_shown) {
        QPushButton *row = customerRow(*customer);
        keepRowOutOfFocus(row);
        const CustomerRef chosen = *customer;
        connect(row, &QPushButton::clicked, this, [this, chosen] { choose(chosen); });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
    m_empty->setVisible(m_shown.empty());
    m_empty->raise();
}

void CustomerPickerDialog::choose(const CustomerRef &customer)
{
    // Stored before accept, because pickCustomer reads it once the dialog has ended.
    m_chosen = customer;
    accept();
}

QCoro::Task<std::optional<CustomerRef>> pickCustomer(QWidget *screen, AppDatabase &database)
{
    QPointer<QWidget> guard(screen);
    // The database is used before the one point where this coroutine waits, so it need not outlive
    // the dialog.
    std::vector<CustomerRef> customers = loadCustomers(database);
    if (!stillShown(guard))
        co_return std::nullopt;
    // The dialog is a child of the screen and is destroyed with it, so the pointer can be null
    // after the wait; that counts as no choice.
    QPointer<CustomerPickerDialog> dialog = new CustomerPickerDialog(std::move(customers), screen);
    const std::optional<int> result = co_await awaitDialog(dialog);
    std::optional<CustomerRef> chosen;
    if (dialog) {
        if (result && *result == QDialog::Accepted)
            chosen = dialog->chosen();
        dialog->deleteLater();
    }
    co_return chosen;
}

} // namespace zarvo
