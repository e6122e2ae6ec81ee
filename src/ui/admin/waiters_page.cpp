/*
 * Shows the page where the waiter service is switched on, given a port and offered to phones as QR
 * codes, with the list of waiters below. Controls write to the waiter settings and do not change
 * the page themselves; the settings, the service's status and the employee list report changes,
 * and the page redraws from them. A settings or status change refreshes the controls and then the
 * lower sections, an employee change only the sections. A change of language builds the body anew,
 * so pointers to its widgets are valid only until then. Text typed into the port field is kept
 * through these refreshes until the stored port itself changes.
 */
#include "ui/admin/waiters_page.h"

#include "domain/digits.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/staff_rows.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/system_texts.h"
#include "waiter/waiter_service.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zarvo {

using namespace staff_rows;

// ---- QR code -----------------------------------------------------------------------------------------------

QrView::QrView(const QString &text, int size, QWidget *parent)
    : QWidget(parent), m_text(text), m_size(size), m_matrix(encodeQr(text))
{
    // The code is encoded once, in the initializer list, and the widget's size is fixed from it
    // on, so a layout can't stretch the code. The text is also the accessible name, since a screen
    // reader can't read the picture.
    setFixedSize(sizeHint());
    setAccessibleName(text);
}

QSize QrView::sizeHint() const
{
    // The frame is added on both sides, which leaves a white border around the code; scanners need
    // that border to find its edges.
    return {m_size + 2 * frame, m_size + 2 * frame};
}

// Draws the code alone, without the frame and at one image pixel per unit of size, independent of
// the screen's scaling.
QImage QrView::codeImage() const
{
    QImage image(m_size, m_size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A module's width is usually not a whole number: 180 pixels over 29 modules give about 6.2.
    // The squares are drawn 0.3 wider and higher than that, so that neighbouring dark modules
    // overlap and no light seams appear between them.
    const double module = double(m_size) / m_matrix.side;
    for (int r = 0; r < m_matrix.side; ++r)
        for (int c = 0; c < m_matrix.side; ++c)
            if (m_matrix.dark(r, c))
                painter.fillRect(QRectF(c * module, r * module, module + 0.3, module + 0.3), Qt::black);
    return image;
}

void QrView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The drawing is kept in a pixmap and made again only on the first paint or when the widget
    // comes to a screen with another pixel ratio; other paints just copy it.
    if (m_painted.isNull() || m_painted.devicePixelRatio() != ratio) {
        // The pixmap is sized in physical pixels to stay sharp: a widget 200 units wide gets 300
        // pixels at a ratio of 1.5.
        const QSize pixels = (QSizeF(sizeHint()) * ratio).toSize();
        m_painted = QPixmap(pixels);
        // The ratio is set before a painter opens on the pixmap, so the drawing below can go on
        // counting in the widget's own units.
        m_painted.setDevicePixelRatio(ratio);
        m_painted.fill(Qt::white);
        QPainter painter(&m_painted);
        const double module = double(m_size) / m_matrix.side;
        // Moves the origin inside the white border; without it the code would touch the top and
        // left edges.
        painter.translate(frame, frame);
        for (int r = 0; r < m_matrix.side; ++r)
            for (int c = 0; c < m_matrix.side; ++c)
                if (m_matrix.dark(r, c))
                    painter.fillRect(QRectF(c * module, r * module, module + 0.3, module + 0.3), Qt::black);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_painted);
}

// ---- Page --------------------------------------------------------------------------------------------------

namespace {

// The key becomes the object name by which the control can be found, and the visible text doubles
// as the accessible name.
QCheckBox *switchControl(const QString &key, const QString &text)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(key);
    box->setAccessibleName(text);
    QFont font = box->font();
    font.setWeight(QFont::DemiBold);
    box->setFont(font);
    // Only as wide as its text: a press anywhere on it toggles it.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setMinimumHeight(36);
    return box;
}

} // namespace

WaitersPage::WaitersPage(AppScope &scope, std::function<QStringList()> addresses, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_addresses(std::move(addresses)), m_status(scope.waiterService().watchStatus()),
      m_employees(scope.employees())
{
    setObjectName(QStringLiteral("waiters"));
    // A caller may pass its own source of addresses; an empty function falls back to this
    // computer's IPv4 addresses. After this line m_addresses can be called without a check.
    if (!m_addresses)
        m_addresses = [] { return localIPv4Addresses(); };
    m_body = new QWidget;
    m_page = new AdminPage(AppIcons::tables, QString(), {m_body});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // The body is built before the signals are connected, because the slots write to widgets that
    // build() creates.
    build();
    connect(&scope.waiterSettings(), &LiveBase::changed, this, &WaitersPage::showSettings);
    connect(m_status.get(), &LiveBase::changed, this, &WaitersPage::showSettings);
    // Employees affect nothing above the sections, so the controls and the port field are left
    // alone here.
    connect(m_employees.get(), &LiveBase::changed, this, &WaitersPage::rebuildSections);
}

// An error in the watched status gives the same empty result as a status that has not arrived yet,
// so callers need to handle just one case of "not known".
std::optional<WaiterStatus> WaitersPage::status() const
{
    if (m_status->hasError())
        return std::nullopt;
    return m_status->current();
}

// The order of the tests sets the priority. A disabled service reads "Off" even if an old port or
// error is still reported, and an error hides a port. Enabled with neither of them, or with no
// status at all, reads "Starting…".
QString WaitersPage::statusText(const QWidget *context, const WaiterSettings &settings,
                                const std::optional<WaiterStatus> &status)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    if (!settings.enabled)
        return l10n.text(u"Off"_qs, u"متوقفة"_qs);
    if (status && status->error)
        return l10n.text(u"Could not start: "_qs, u"تعذر التشغيل: "_qs) + *status->error;
    // The number is wrapped to read left to right inside the Arabic sentence.
    if (status && status->port)
        return l10n.text(u"Running on port "_qs, u"تعمل على المنفذ "_qs) + ltr(QString::number(*status->port));
    return l10n.text(u"Starting…"_qs, u"جارٍ التشغيل…"_qs);
}

void WaitersPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        build();
    QWidget::changeEvent(event);
}

// Creates the whole body, both at the start and at every change of language. The member pointers
// are overwritten with the new widgets, and showSettings() at the end brings them to the stored
// state.
void WaitersPage::build()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(u"Waiters (phones)"_qs, u"النُدُل (الجوالات)"_qs));
    // What the port field holds survives a change of language.
    const QString typedPort = m_port ? m_port->text() : QString();
    // The old layout has to go first, since a widget accepts only one, and deleting a layout does
    // not delete the widgets it arranged. Those are hidden at once and removed later by the event
    // loop, which keeps them from showing through the new body. On the first run there is neither
    // a layout nor a child.
    delete m_body->layout();
    for (QWidget *child : m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    body->addWidget(intro(l10n.text(
        u"Waiters take orders on their phones: they open this till's address on the same Wi-Fi, sign in with their PIN, pick a table and send. The items appear on that table here."_qs,
        u"يأخذ النُدُل الطلبات من جوالاتهم: يفتحون عنوان هذا الكاشير على نفس شبكة الواي فاي، ويدخلون برمزهم السري، ويختارون الطاولة ويرسلون. تظهر الأصناف على تلك الطاولة هنا."_qs)));

    QVBoxLayout *column = nullptr;
    GlassCard *card = listCard(QStringLiteral("waiter.settings"), column);
    column->setSpacing(4);
    m_enabled = switchControl(QStringLiteral("waiter.enabled"),
                              l10n.text(u"Waiter page on this till"_qs, u"صفحة النُدُل على هذا الكاشير"_qs));
    // clicked is sent for the user's action and not for setChecked(), so showing a stored value
    // never writes it back.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) { m_scope.waiterSettings().update(on); });
    column->addWidget(m_enabled);
    m_statusLine = subtitle(QString());
    m_statusLine->setObjectName(QStringLiteral("waiter.status"));
    m_statusLine->setContentsMargins(28, 0, 0, 6);
    column->addWidget(m_statusLine);
    m_kitchen = switchControl(QStringLiteral("waiter.kitchen"),
                              l10n.text(u"Send waiter orders to the kitchen"_qs, u"إرسال طلبات النُدُل إلى المطبخ"_qs));
    // The third argument is the kitchen setting; the switch and the port are passed as empty
    // values because this control has no say in them.
    connect(m_kitchen, &QCheckBox::clicked, this,
            [this](bool on) { m_scope.waiterSettings().update(std::nullopt, std::nullopt, on); });
    column->addWidget(m_kitchen);
    QLabel *kitchenNote = subtitle(l10n.text(
        u"Print new items on the kitchen printers as soon as a waiter sends them. Off: the cashier presses Send to kitchen."_qs,
        u"طباعة الأصناف الجديدة على طابعات المطبخ فور إرسالها من النادل. عند الإيقاف: يضغط الكاشير إرسال إلى المطبخ."_qs));
    kitchenNote->setWordWrap(true);
    kitchenNote->setContentsMargins(28, 0, 0, 10);
    column->addWidget(kitchenNote);

    // Caption, then the field with "Save" beside it, then the port error under the field.
    auto *portRow = new QGridLayout;
    portRow->setHorizontalSpacing(12);
    portRow->setVerticalSpacing(4);
    const QString portCaption = l10n.text(u"Port"_qs, u"المنفذ"_qs);
    portRow->addWidget(new QLabel(portCaption), 0, 0);
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("waiter.port"));
    m_port->setAccessibleName(portCaption);
    m_port->setFixedWidth(160);
    m_port->setMinimumHeight(44);
    m_port->setLayoutDirection(Qt::LeftToRight);
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only digits can be typed: 0-9, or those of an Arabic keyboard.
    m_port->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9\\x{0660}-\\x{0669}\\x{06F0}-\\x{06F9}]*")), m_port));
    connect(m_port, &QLineEdit::returnPressed, this, &WaitersPage::savePort);
    portRow->addWidget(m_port, 1, 0, Qt::AlignVCenter);
    m_portError = dialog_parts::errorLine(QStringLiteral("waiter.port.error"));
    portRow->addWidget(m_portError, 2, 0, 1, 2);
    m_save = makeButton(ButtonKind::outlined, QStringLiteral("waiter.port.save"), l10n.text(u"Save"_qs, u"حفظ"_qs));
    m_save->setMinimumHeight(52);
    dialog_parts::noDefault(m_save);
    connect(m_save, &QPushButton::clicked, this, &WaitersPage::savePort);
    portRow->addWidget(m_save, 1, 1, Qt::AlignVCenter);
    // The empty third column takes the spare width and keeps "Save" next to the field.
    portRow->setColumnStretch(2, 1);
    column->addLayout(portRow);
    body->addWidget(card);

    m_sections = new QWidget;
    m_sectionsColumn = new QVBoxLayout(m_sections);
    m_sectionsColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionsColumn->setSpacing(14);
    body->addWidget(m_sections);

    // The field is filled once from the settings as they are now, then follows the stored port.
    const WaiterSettings &settings = m_scope.waiterSettings().state();
    // The test is for null, not for empty: null means there was no field before, while a field the
    // user has cleared gives an empty text and stays cleared.
    m_port->setText(typedPort.isNull() ? QString::number(settings.port) : typedPort);
    // Recording the stored port before showSettings() protects the typed text. With 8080 stored
    // and 9000 typed, the comparison there finds 8080 unchanged and leaves 9000 in the field.
    m_shownPort = settings.port;
    showSettings();
}

void WaitersPage::showSettings()
{
    const WaiterSettings &settings = m_scope.waiterSettings().state();
    {
        // The blockers keep other listeners from taking the two setChecked() calls for a change.
        const QSignalBlocker blockEnabled(m_enabled);
        const QSignalBlocker blockKitchen(m_kitchen);
        m_enabled->setChecked(settings.enabled);
        m_kitchen->setChecked(settings.autoKitchen);
    }
    // Until the stored settings are loaded the switches can't be pressed, so defaults are not
    // mistaken for a choice.
    m_enabled->setEnabled(settings.loaded);
    m_kitchen->setEnabled(settings.loaded);
    m_statusLine->setText(statusText(this, settings, status()));
    m_statusLine->setAccessibleName(m_statusLine->text());
    // The field is rewritten only when the stored port differs from the one last shown. Toggling a
    // switch or a new status therefore does not wipe a port that is being typed.
    if (settings.port != m_shownPort) {
        m_shownPort = settings.port;
        // When the new port came from this field the text already matches, and leaving it alone
        // keeps the cursor where it is.
        if (m_port->text() != QString::number(settings.port))
            m_port->setText(QString::number(settings.port));
    }
    rebuildSections();
}

void WaitersPage::savePort()
{
    bool ok = false;
    // Digits of an Arabic keyboard are turned into 0-9 before parsing, so ٨٠٨٠ is read as 8080. An
    // empty field or a number too large for an int clears ok.
    const int port = westernDigits(m_port->text().trimmed()).toInt(&ok, 10);
    // Ports below 1024 are reserved for system services on many platforms, and 65535 is the
    // highest there is. So 1023 and 70000 are refused, and the stored port stays as it was.
    if (!ok || port < 1024 || port > 65535) {
        dialog_parts::setErrorLine(m_portError,
                                   AppLocalizations::of(this).text(u"1024 to 65535"_qs, u"من 1024 إلى 65535"_qs));
        return;
    }
    // An accepted port clears the message left by an earlier attempt.
    dialog_parts::setErrorLine(m_portError, {});
    m_scope.waiterSettings().update(std::nullopt, port);
}

// Unsaved work is found by comparing the field with the stored port, so there is no separate flag
// to keep up to date.
bool WaitersPage::hasUnsavedWork() const
{
    return m_port && m_port->text().trimmed() != QString::number(m_scope.waiterSettings().state().port);
}

QCoro::Task<bool> WaitersPage::saveUnsavedWork()
{
    savePort();
    // The result comes from comparing again after the attempt: a refused port is not stored, still
    // differs from the stored one and gives false, which tells the caller that the work is not
    // saved.
    co_return !hasUnsavedWork();
}

void WaitersPage::rebuildSections()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // takeAt() hands over the layout item but not its widget, so the two are freed separately: the
    // item here, the widget later through the event loop. The loop ends when the column is empty
    // and takeAt() returns null.
    while (QLayoutItem *item = m_sectionsColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::optional<WaiterStatus> current = status();
    const WaiterSettings &settings = m_scope.waiterSettings().state();
    // Addresses are offered only while the service reports a port and no error, so a phone is not
    // sent to a page that is not being served.
    if (settings.enabled && current && current->port && !current->error) {
        m_sectionsColumn->addWidget(
            new SectionTitle(AppIcons::online, l10n.text(u"Open on a phone"_qs, u"افتح على الجوال"_qs)));
        // The addresses are asked for again on each rebuild, but a change of network alone does
        // not start one.
        const QStringList addresses = m_addresses();
        if (addresses.isEmpty()) {
            m_sectionsColumn->addWidget(
                emptyLine(QStringLiteral("waiter.noNetwork"),
                          l10n.text(u"This computer is not on a network."_qs, u"هذا الجهاز غير متصل بشبكة."_qs)));
        } else {
            auto *cards = new QWidget;
            auto *grid = new QGridLayout(cards);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setSpacing(16);
            int index = 0;
            for (const QString &address : addresses) {
                // The port is the one the service reports, not the one in the settings.
                const QString url = QStringLiteral("http://%1:%2/").arg(address).arg(*current->port);
                auto *inner = new QWidget;
                auto *cardColumn = new QVBoxLayout(inner);
                cardColumn->setContentsMargins(0, 0, 0, 0);
                cardColumn->setSpacing(8);
                auto *qr = new QrView(url, 180);
                qr->setObjectName(QStringLiteral("waiter.qr.") + address);
                cardColumn->addWidget(qr, 0, Qt::AlignHCenter);
                auto *text = new QLabel(url);
                text->setObjectName(QStringLiteral("waiter.url.") + address);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                text->setAccessibleName(url);
                QFont font = text->font();
                font.setWeight(QFont::Bold);
                text->setFont(font);
                // A web address reads left to right in the Arabic interface too.
                text->setLayoutDirection(Qt::LeftToRight);
                text->setAlignment(Qt::AlignCenter);
                cardColumn->addWidget(text);
                auto *addressCard = new GlassCard(inner, 14);
                addressCard->setObjectName(QStringLiteral("waiter.address.") + address);
                // Cards fill rows of three: index 4 lands in row 1, column 1.
                grid->addWidget(addressCard, index / 3, index % 3);
                ++index;
            }
            // Column 3 never holds a card; it takes the spare width so that the cards stay
            // together at the start.
            grid->setColumnStretch(3, 1);
            m_sectionsColumn->addWidget(cards);
        }
        QLabel *note = intro(system_texts::phonesNetworkNote(l10n));
        m_sectionsColumn->addWidget(note);
    }

    m_sectionsColumn->addWidget(new SectionTitle(AppIcons::user, l10n.text(u"Waiters"_qs, u"النُدُل"_qs)));
    QVBoxLayout *column = nullptr;
    GlassCard *card = listCard(QStringLiteral("waiter.list"), column);
    std::vector<Employee> waiters;
    // The list may have failed or not arrived yet, so both are tested before it is read; in either
    // case no rows are added.
    if (!m_employees->hasError() && m_employees->current())
        for (const Employee &employee : *m_employees->current())
            if (employee.role == u"waiter")
                waiters.push_back(employee);
    if (waiters.empty())
        column->addWidget(
            emptyLine(QStringLiteral("waiter.none"),
                      l10n.text(u"No waiters yet. Add employees with the Waiter role and a PIN in Employees."_qs,
                                u"لا يوجد نُدُل بعد. أضف موظفين بدور نادل ورمز سري في صفحة الموظفين."_qs)));
    for (const Employee &waiter : waiters) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("waiter.%1").arg(waiter.id));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(14);
        line->addWidget(new AppIcon(AppIcons::user, 30));
        line->addWidget(boldTitle(waiter.name));
        line->addStretch(1);
        // Only the presence of a PIN hash matters here. A waiter without one is still listed, with
        // the reason why signing in won't work.
        QLabel *state = subtitle(waiter.pinHash ? l10n.text(u"PIN set"_qs, u"الرمز مضبوط"_qs)
                                                : l10n.text(u"No PIN: can't sign in on the waiter page"_qs,
                                                            u"بدون رمز سري: لا يمكنه الدخول إلى صفحة النُدُل"_qs));
        state->setObjectName(QStringLiteral("waiter.%1.state").arg(waiter.id));
        line->addWidget(state);
        column->addWidget(row);
    }
    m_sectionsColumn->addWidget(card);
}

} // namespace zarvo
