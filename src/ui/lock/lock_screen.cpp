/*
 * Signs someone in at the till by a PIN, by a scanned badge or through the forgotten-PIN dialog.
 * The live values of the scope and a few members (the chosen employee, the typed PIN, supervisor
 * mode, the wrong-PIN flag) are the whole state; handlers change the members and then call
 * refresh(), which works out every text and visibility again. With an empty employee list the
 * screen asks for the device PIN, otherwise for an employee's. When the open session has a cashier
 * on the list, that cashier comes first and others must be managers, whose sign-in is recorded.
 */
#include "ui/lock/lock_screen.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "sell/approval_codes.h"
#include "sell/cashier.h"
#include "ui/approval/approval_services.h"
#include "ui/approval/forgot_pin_dialog.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Used for the card's padding and again in refresh() for the width of the wrapped labels, so the
// two have to stay the same number.
constexpr int kCardPadding = 24;

// An employee's tile: the chef for a manager, the user icon for the others, the name on at most two lines.
QPushButton *employeeTile(const Employee &employee)
{
    auto *tile = makeButton(ButtonKind::outlined, QStringLiteral("lock.employee.%1").arg(employee.id), employee.name);
    // The button's own text is emptied because the name is drawn by the label below, which can
    // wrap where a push button's text does not.
    tile->setText(QString());
    tile->setFixedSize(180, 112);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 12, 10, 10);
    column->setSpacing(6);
    auto *icon = new AppIcon(employee.isManager() ? AppIcons::chef : AppIcons::user, 36);
    // The icon and the name let the mouse through, so a press anywhere on the tile reaches the
    // button under them.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *name = new QLabel(employee.name);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    // Measured after the bold font is set, since that is the font drawn. With a line spacing of 17
    // the limit is 36 pixels, and a third line is cut off.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(name, 1);
    return tile;
}

// Makes an empty wrapping label with the key as its object name. The dots and the error line turn
// wrapping off again, because each must stay one line high.
QLabel *centred(const QString &key)
{
    auto *label = new QLabel;
    label->setObjectName(key);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the tiles and the PIN page once, mostly without texts. The last call, refresh(), fills
// them and decides which shows, so everything it touches must exist by then.
LockScreen::LockScreen(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("lock"));
    // The screen itself has to be able to hold the keyboard, or typed digits would not reach
    // keyPressEvent. A click on a bare spot gives it back.
    setFocusPolicy(Qt::ClickFocus);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(new AppIcon(AppIcons::logo, 44), 0, Qt::AlignHCenter);
    m_title = centred(QStringLiteral("lock.title"));
    m_title->setProperty("kind", QStringLiteral("sectionTitle"));
    column->addWidget(m_title);

    m_loading = centred(QStringLiteral("lock.loading"));
    column->addWidget(m_loading);

    // Tiles.
    m_tilesPage = new QWidget;
    auto *tilesColumn = new QVBoxLayout(m_tilesPage);
    tilesColumn->setContentsMargins(0, 4, 0, 0);
    tilesColumn->setSpacing(12);
    auto *tiles = new QWidget;
    m_tilesGrid = new QGridLayout(tiles);
    m_tilesGrid->setContentsMargins(0, 0, 0, 0);
    m_tilesGrid->setSpacing(12);
    tilesColumn->addWidget(tiles, 0, Qt::AlignHCenter);
    m_scanHint = centred(QStringLiteral("lock.scanHint"));
    m_scanHint->setProperty("kind", QStringLiteral("hint"));
    tilesColumn->addWidget(m_scanHint);
    m_backTo = makeButton(ButtonKind::text, QStringLiteral("lock.back"), QString());
    // Shown only when the session's cashier is known; once supervisor mode is off, refresh()
    // chooses that cashier again and the PIN page returns.
    connect(m_backTo, &QPushButton::clicked, this, [this] { setSupervisorMode(false); });
    tilesColumn->addWidget(m_backTo, 0, Qt::AlignHCenter);
    column->addWidget(m_tilesPage);

    // PIN entry.
    m_pinPage = new QWidget;
    auto *pinColumn = new QVBoxLayout(m_pinPage);
    pinColumn->setContentsMargins(0, 0, 0, 0);
    pinColumn->setSpacing(6);
    m_ownerNote = centred(QStringLiteral("lock.ownerNote"));
    pinColumn->addWidget(m_ownerNote);
    m_dots = centred(QStringLiteral("lock.pin"));
    m_dots->setWordWrap(false);
    // The dots fill from the left in Arabic as well.
    m_dots->setLayoutDirection(Qt::LeftToRight);
    QFont dotsFont = m_dots->font();
    dotsFont.setPixelSize(22);
    m_dots->setFont(dotsFont);
    m_dots->setMinimumHeight(m_dots->fontMetrics().height() + 4);
    pinColumn->addWidget(m_dots);
    m_wrong = centred(QStringLiteral("lock.wrong"));
    m_wrong->setProperty("kind", QStringLiteral("error"));
    m_wrong->setWordWrap(false);
    // Keeps the line's room while there is no error, so the pad does not move under the finger
    // when the text appears.
    m_wrong->setMinimumHeight(m_wrong->fontMetrics().height() + 2);
    pinColumn->addWidget(m_wrong);
    auto *pad = new NumPad([this](const QString &pressed) { key(pressed); }, false, 76);
    pinColumn->addWidget(pad, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_left = makeButton(ButtonKind::outlined, QStringLiteral("lock.switch"), QString());
    m_left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One button has three roles, and the test here must match the one refresh() uses for its
    // text. Without a session cashier it drops the chosen employee and the tiles return; with one
    // it switches supervisor mode on or off.
    connect(m_left, &QPushButton::clicked, this, [this] {
        if (!sessionCashier())
            choose(std::nullopt);
        else
            setSupervisorMode(!m_supervisor);
    });
    buttons->addWidget(m_left, 1);
    m_unlock = makeButton(ButtonKind::filled, QStringLiteral("lock.unlock"), QString());
    connect(m_unlock, &QPushButton::clicked, this, &LockScreen::submit);
    buttons->addWidget(m_unlock, 1);
    pinColumn->addSpacing(4);
    pinColumn->addLayout(buttons);
    m_deviceNote = centred(QStringLiteral("lock.deviceNote"));
    m_deviceNote->setProperty("kind", QStringLiteral("hint"));
    pinColumn->addWidget(m_deviceNote);
    column->addWidget(m_pinPage);

    m_forgot = makeButton(ButtonKind::text, QStringLiteral("lock.forgot"), QString());
    connect(m_forgot, &QPushButton::clicked, this, &LockScreen::forgotPin);
    column->addWidget(m_forgot, 0, Qt::AlignHCenter);
    // A message that comes while the till is locked (an order from a phone or the menu) leaves the way in free: the
    // employees, the pad and every button.
    for (QWidget *kept : std::initializer_list<QWidget *>{tiles, m_backTo, pad, m_left, m_unlock, m_forgot})
        keepClearOfMessages(kept);

    m_card = new GlassCard(content, kCardPadding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ArtBackground(QStringLiteral("assets/backgrounds/loader_bg.png"), m_card, scope.theme()));

    // A change of any of these draws the screen again from current values, while the typed PIN
    // stays in its member. The manager flag is not watched because no text depends on it; submit()
    // reads it at the moment of use.
    for (const LiveBase *watched : std::initializer_list<const LiveBase *>{
             m_scope.tillEmployees().get(), m_scope.lastEmployee().get(), m_scope.openSession().get(),
             m_scope.devicePinSet().get(), m_scope.profile().get()})
        connect(watched, &LiveBase::changed, this, &LockScreen::refresh);

    // Every complete scan is tried as a badge first, whatever the screen shows; its digits stay in the typed PIN
    // only as a PIN typed fast, when no badge matched.
    m_scans = ScanListener::forBadges(this, [this](const QString &code) { return onScan(code); });
    // Takes a copy of the PIN as it stands and hands back a function that restores it. With "12"
    // typed before a scan, running that function brings "12" back whatever digits came in since.
    // The guarded pointer covers a screen that is gone by then.
    keepScansOut(this, [this]() -> std::function<void()> {
        return [self = QPointer<LockScreen>(this), pin = m_pin] {
            if (self && self->m_pin != pin) {
                self->m_pin = pin;
                self->refresh();
            }
        };
    });
    refresh();
}

LockScreen::~LockScreen() = default;

// Works out the PIN after one key and leaves the screen alone. "12" with "3" gives "123", and "12"
// with the erase key gives "1". Erasing an empty PIN, a key that is not a single digit and a digit
// beyond maxPinLength change nothing.
QString LockScreen::applyPinKey(const QString &typed, const QString &key)
{
    if (key == QStringLiteral("⌫"))
        return typed.isEmpty() ? typed : typed.chopped(1);
    if (key.size() != 1 || !key.at(0).isDigit() || typed.size() >= maxPinLength)
        return typed;
    return typed + key;
}

// A list that has not arrived reads as empty, and the static vector keeps the returned reference
// valid. Since an empty list also means device mode, callers that act on it ask hasData() first.
const std::vector<Employee> &LockScreen::employees() const
{
    static const std::vector<Employee> none;
    const auto &list = m_scope.tillEmployees()->current();
    return list ? *list : none;
}

// Tests that the values have arrived, not what they say: "no last employee" and "no open session"
// count as data. The device PIN flag and the profile are not waited for, as their readers have
// fallbacks.
bool LockScreen::hasData() const
{
    return m_scope.tillEmployees()->current() && m_scope.lastEmployee()->current() && m_scope.openSession()->current();
}

// Empty when there is no session, when the session names no employee, or when that employee is not
// on the till's list. In each case the screen behaves as if the session had no cashier, and anyone
// on the list may sign in.
std::optional<Employee> LockScreen::sessionCashier() const
{
    const auto &session = m_scope.openSession()->current();
    if (!session || !*session || !(*session)->cashierEmployeeId)
        return std::nullopt;
    for (const Employee &employee : employees()) {
        if (employee.id == *(*session)->cashierEmployeeId)
            return employee;
    }
    return std::nullopt;
}

// Safe to call at any time, since it derives everything again: first whether there is data, then
// who is chosen, then the mode, then the texts. The order matters, because each step reads the
// result of the one before.
void LockScreen::refresh()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const bool ready = hasData();
    m_loading->setVisible(!ready);
    m_tilesPage->setVisible(ready);
    m_pinPage->setVisible(ready);
    m_forgot->setVisible(ready);
    if (!ready) {
        m_title->clear();
        m_loading->setText(l10n.text(u"Loading…"_qs, u"جارٍ التحميل…"_qs));
        return;
    }

    const std::vector<Employee> &list = employees();
    // The last employee is proposed once, on the first pass with data. Otherwise "Switch user",
    // which clears the choice, would be undone by the very next refresh.
    if (!m_preselected) {
        m_preselected = true;
        m_chosen.reset();
        if (const std::optional<std::int64_t> last = *m_scope.lastEmployee()->current()) {
            for (const Employee &employee : list) {
                if (employee.id == *last)
                    m_chosen = employee;
            }
        }
    }
    // The chosen employee as stored now; one who left the list is no longer chosen.
    if (m_chosen) {
        std::optional<Employee> current;
        for (const Employee &employee : list) {
            if (employee.id == m_chosen->id)
                current = employee;
        }
        m_chosen = current;
    }
    const std::optional<Employee> owner = sessionCashier();
    // Outside supervisor mode the session's cashier replaces any other choice. If the last
    // employee was 3 and the session belongs to 7, the PIN asked for is that of 7.
    if (owner && !m_supervisor)
        m_chosen = owner;

    // With an empty list the lookups above leave nobody chosen, so device mode has to be tested
    // before any text that reads m_chosen.
    const bool deviceMode = list.empty();
    const bool pinEntry = deviceMode || m_chosen.has_value();
    // A flag that has not arrived counts as no PIN. It steers just the texts here; submit() hands
    // the typed PIN to unlockDevice in either case.
    const bool devicePinSet = m_scope.devicePinSet()->current().value_or(false);

    if (deviceMode)
        m_title->setText(l10n.text(u"Enter the device PIN"_qs, u"أدخل الرمز السري للجهاز"_qs));
    else if (pinEntry)
        m_title->setText(l10n.text(u"Enter PIN for "_qs, u"أدخل الرمز السري لـ "_qs) + m_chosen->name);
    else if (owner)
        m_title->setText(l10n.text(u"Which supervisor?"_qs, u"أي مشرف؟"_qs));
    else
        m_title->setText(l10n.text(u"Who is working?"_qs, u"من يعمل الآن؟"_qs));

    m_tilesPage->setVisible(!pinEntry);
    m_pinPage->setVisible(pinEntry);
    // The tile that was tapped is gone: the keyboard stays with the screen.
    if (pinEntry && isVisible())
        takeKeyboardIfFree(this);
    // The labels get the card's width less the padding on both sides: 340 leaves 292 for PIN
    // entry, and 620 leaves 572 for the tiles.
    const int cardWidth = pinEntry ? 340 : 620;
    m_card->setFixedWidth(cardWidth);
    // Wrapped lines take their height from the width they really have.
    for (QLabel *wrapped : {m_title, m_ownerNote, m_deviceNote, m_scanHint})
        wrapped->setFixedWidth(cardWidth - 2 * kCardPadding);

    if (!pinEntry) {
        std::vector<Employee> shown;
        for (const Employee &employee : list) {
            // With a session cashier the tiles are reached only in supervisor mode, so just the
            // managers are offered. Without one, everybody is.
            if (!owner || employee.isManager())
                shown.push_back(employee);
        }
        rebuildTiles(shown);
        m_scanHint->setText(l10n.text(u"or scan your badge"_qs, u"أو امسح بطاقتك"_qs));
        m_backTo->setVisible(owner.has_value());
        if (owner) {
            const QString back = l10n.text(u"Back to "_qs, u"العودة إلى "_qs) + owner->name;
            m_backTo->setText(back);
            m_backTo->setAccessibleName(back);
        }
    } else {
        m_ownerNote->setVisible(owner && !m_supervisor);
        m_ownerNote->setText(l10n.text(u"This session belongs to its cashier. A supervisor can open it too."_qs,
                                       u"هذه الجلسة لكاشيرها. ويمكن للمشرف فتحها أيضًا."_qs));
        QStringList dots;
        for (qsizetype i = 0; i < m_pin.size(); ++i)
            dots << u"●"_qs;
        // A blank keeps the line's height while nothing is typed.
        m_dots->setText(m_pin.isEmpty() ? u" "_qs : dots.join(u' '));
        m_dots->setAccessibleName(l10n.text(u"PIN"_qs, u"الرمز السري"_qs));
        m_wrong->setText(m_wrongPin ? l10n.text(u"Wrong PIN"_qs, u"رمز سري خاطئ"_qs) : QString());

        m_left->setVisible(!deviceMode);
        QString leftText;
        if (!owner) {
            // The object name follows the role, so the key tells what a click does now.
            m_left->setObjectName(QStringLiteral("lock.switch"));
            leftText = l10n.text(u"Switch user"_qs, u"تبديل المستخدم"_qs);
        } else if (m_supervisor) {
            m_left->setObjectName(QStringLiteral("lock.back"));
            leftText = l10n.text(u"Back"_qs, u"رجوع"_qs);
        } else {
            m_left->setObjectName(QStringLiteral("lock.supervisor"));
            leftText = l10n.text(u"Open as supervisor"_qs, u"الدخول كمشرف"_qs);
        }
        m_left->setText(leftText);
        m_left->setAccessibleName(leftText);
        // Both buttons of the row stand as tall as the filled one.
        m_left->setMinimumHeight(m_unlock->sizeHint().height());

        QString unlockText = u"OK"_qs;
        if (deviceMode && !devicePinSet) {
            const auto &profile = m_scope.profile()->current();
            const QString user = profile && *profile ? (*profile)->userName : QString();
            unlockText = l10n.text(u"Continue as "_qs, u"المتابعة باسم "_qs) + user;
        }
        m_unlock->setText(unlockText);
        m_unlock->setAccessibleName(unlockText);
        m_deviceNote->setVisible(deviceMode && !devicePinSet);
        m_deviceNote->setText(l10n.text(u"No PIN is set for this computer. Set one in Admin panel › Device & sync."_qs,
                                        u"لم يُضبط رمز سري لهذا الجهاز. اضبطه من لوحة الإدارة › الجهاز والمزامنة."_qs));
    }

    const QString forgot = l10n.text(u"Forgot PIN?"_qs, u"نسيت الرمز السري؟"_qs);
    m_forgot->setText(forgot);
    m_forgot->setAccessibleName(forgot);
}

void LockScreen::rebuildTiles(const std::vector<Employee> &shown)
{
    // Names and roles can change under the same ids: the tiles are cheap, so they are made again.
    while (QLayoutItem *item = m_tilesGrid->takeAt(0)) {
        // A taken layout item belongs to the caller and is deleted here, but its widget is not
        // part of it. The tile is hidden at once because its own deletion waits for the event
        // loop.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const Employee &employee : shown) {
        QPushButton *tile = employeeTile(employee);
        // The tile keeps just the id and looks the employee up when clicked, so the choice has the
        // stored data of that moment. Someone who has left the list by then is not chosen.
        connect(tile, &QPushButton::clicked, this, [this, id = employee.id] {
            for (const Employee &candidate : employees()) {
                if (candidate.id == id)
                    choose(candidate);
            }
        });
        // Three tiles to a row: the fifth has index 4 and goes to row 1, column 1, counted from
        // zero.
        m_tilesGrid->addWidget(tile, index / 3, index % 3);
        ++index;
    }
}

// The pad and the keyboard both come through here. Any key takes the error away, even one that
// leaves the PIN as it was.
void LockScreen::key(const QString &pressed)
{
    m_wrongPin = false;
    m_pin = applyPinKey(m_pin, pressed);
    refresh();
}

void LockScreen::keyPressEvent(QKeyEvent *event)
{
    // Keys count only while the PIN page is on view; over the tiles, and for keys the pad does not
    // know, the event goes on to the base class.
    if (m_pinPage->isVisible()) {
        if (const std::optional<QString> pressed = padKeyOf(*event, false)) {
            key(*pressed);
            return;
        }
        if (isEnterKey(*event)) {
            submit();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void LockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The refresh in the constructor runs before the screen is visible and skips this step, so the
    // keyboard is asked for here to let a PIN be typed without a tap first.
    takeKeyboardIfFree(this);
}

// No employee means back to the tiles. The typed digits are dropped, so a PIN begun for one person
// is not tried for the next.
void LockScreen::choose(std::optional<Employee> employee)
{
    m_chosen = std::move(employee);
    m_pin.clear();
    m_wrongPin = false;
    refresh();
}

// Clears the choice in both directions: on, the managers' tiles appear because nobody is chosen;
// off, refresh() puts the session's cashier back.
void LockScreen::setSupervisorMode(bool on)
{
    m_supervisor = on;
    m_chosen.reset();
    m_pin.clear();
    m_wrongPin = false;
    refresh();
}

void LockScreen::failed()
{
    m_wrongPin = true;
    m_pin.clear();
    refresh();
}

// Takes the device path for an empty list and the employee path otherwise. The data check comes
// first, because a list still on its way would look like a till without employees.
void LockScreen::submit()
{
    if (!hasData())
        return;
    CashierNotifier &cashier = m_scope.cashier();
    if (employees().empty()) {
        const auto &profile = m_scope.profile()->current();
        const QString user = profile && *profile ? (*profile)->userName : QString();
        const bool manager = m_scope.isManager()->current().value_or(false);
        const QPointer<LockScreen> self(this);
        // The pointer is asked after the call, not before, as a sign-in can set off work that
        // deletes this screen.
        if (!cashier.unlockDevice(m_pin, manager, user) && self)
            failed();
        return;
    }
    if (!m_chosen)
        return;
    // A copy, because a refresh during the sign-in may replace or clear m_chosen.
    const Employee chosen = *m_chosen;
    // The record is settled before the sign-in, which makes whoever hosts this screen replace it.
    const std::function<void()> record = supervisorRecord(chosen);
    const QPointer<LockScreen> self(this);
    if (!cashier.unlockEmployee(chosen, m_pin)) {
        if (self)
            failed();
        return;
    }
    // Reached only after a successful sign-in. The function holds its own copies, so it runs even
    // if this screen no longer exists.
    if (record)
        record();
}

// Returns true when the code signed someone in, and false when it is to be treated as ordinary
// typing. Supervisor mode plays no part: a manager's badge works straight from the cashier's PIN
// page.
bool LockScreen::onScan(const QString &code)
{
    if (!hasData())
        return false;
    const std::optional<Employee> owner = sessionCashier();
    std::vector<Employee> candidates;
    for (const Employee &employee : employees()) {
        // In a session of cashier 7 the badges of 7 and of the managers are tried; another
        // cashier's badge finds no match.
        if (!owner || employee.id == owner->id || employee.isManager())
            candidates.push_back(employee);
    }
    // One entry for each candidate at the same index, made before the sign-in because making them
    // reads the session and this screen's state.
    std::vector<std::function<void()>> records;
    for (const Employee &candidate : candidates)
        records.push_back(supervisorRecord(candidate));
    const QPointer<LockScreen> self(this);
    const std::optional<Employee> matched = m_scope.cashier().unlockBadge(candidates, code);
    if (!matched) {
        if (self) {
            // Unlike failed(), this keeps the typed PIN, since the digits may have been a PIN and
            // not a badge.
            m_wrongPin = true;
            refresh();
        }
        return false;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The entry is empty when the session's own cashier signed in or the session has none, and
        // then there is nothing to record.
        if (candidates[i].id == matched->id && records[i])
            records[i]();
    }
    return true;
}

// Gives back a function that records a supervisor entering someone else's session, or an empty one
// when no record is due. In a session of 7, signing in 7 gives the empty one, while manager 3
// gives one with both names and the session's uuid. It holds copies and a pointer to the sell
// service, so it does not depend on this screen but must not outlive the scope.
std::function<void()> LockScreen::supervisorRecord(const Employee &signingIn) const
{
    const auto &session = m_scope.openSession()->current();
    const std::optional<Employee> owner = sessionCashier();
    if (!session || !*session || !owner || owner->id == signingIn.id)
        return {};
    return [sell = &m_scope.sellService(), signingIn, owner = *owner, sessionUuid = (*session)->uuid] {
        // The supervisor is signed in at this point: a record that cannot be written is only logged.
        try {
            sell->logApproval(ApprovalCode::supervisorUnlock, signingIn.name, signingIn.id, owner.name, signingIn.name,
                              sessionUuid);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Supervisor unlock not recorded:" << failure.what();
        }
    };
}

void LockScreen::forgotPin()
{
    if (!hasData())
        return;
    const std::optional<Employee> owner = sessionCashier();
    // The session's cashier goes before the chosen employee, even in supervisor mode. With
    // neither, the dialog is opened without a proposed employee.
    const std::optional<Employee> who = owner ? owner : m_chosen;
    // A successful dialog has signed someone in already; its answer is not needed here.
    auto asking = [](QWidget *screen, ApprovalServices services, std::optional<Employee> employee,
                     std::vector<Employee> list, bool owned) -> QCoro::Task<> {
        QCoro::Task<bool> dialog =
            ForgotPinDialog::ask(screen, std::move(services), std::move(employee), std::move(list), owned);
        co_await std::move(dialog);
    };
    startAction(this, asking(this, ApprovalServices::of(m_scope), who, employees(), owner.has_value()));
}

void LockScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void LockScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Painting happens many times, but the report is sent once for each screen. The timer moves it
    // out of the paint event, and as it is bound to the screen, one deleted before its turn
    // reports nothing.
    if (m_reported)
        return;
    // Once the first frame is drawn, the device report says the till shows the lock screen.
    m_reported = true;
    QTimer::singleShot(0, this, [this] { m_scope.uiSnapshot().set(QStringLiteral("lock")); });
}

} // namespace zarvo
