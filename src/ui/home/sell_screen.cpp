/*
 * Hosts the till's start screen and decides which page it shows: the lock screen without a
 * cashier, a spinner until the floors are loaded, otherwise the home with its app bar and a body.
 * Changes of cashier, session, mode, floors or profile meet in scheduleUpdate, which runs
 * applyState once on the next turn; rebuildBody then updates the body in place or has
 * rebuildSession replace it. Sales, refunds and questions are coroutines that wait for a screen or
 * dialog, so they copy what they need beforehand and check afterwards that the home still exists.
 * Signing out closes whatever lies above the home.
 */
#include "ui/home/sell_screen.h"

#include "data/store_exception.h"
#include "domain/money.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "ui/admin/admin_panel.h"
#include "ui/floor/floor_card.h"
#include "ui/home/home_parts.h"
#include "ui/home/notice_bar.h"
#include "ui/home/sync_chip.h"
#include "ui/loader/busy_spinner.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/open_session_view.h"
#include "ui/order/order_screen.h"
#include "ui/payment/page_stack.h"
#include "ui/session/session_bar.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/pos_shortcuts.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The key of the snack bars the till home shows, so a lock takes them all away.
constexpr const char *kHomeSnack = "zarvoHomeSnack";

// The company logo at 40 × 40 with rounded corners, or the program's logo.
QPixmap badgePixmap(const std::optional<QByteArray> &logo, qreal ratio)
{
    QImage image;
    if (logo)
        image.loadFromData(*logo);
    // Reached with no logo as well as with bytes that cannot be read as a picture.
    if (image.isNull())
        return appIconPixmap(AppIcons::logo, 40, ratio);
    QPixmap pixmap(QSize(40, 40) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 40, 40), 8, 8);
    painter.setClipPath(clip);
    // Scaled in real pixels, then measured in logical ones to be centred: a 200 × 100 logo at a
    // ratio of 2 becomes 80 × 40 pixels, which is 40 × 20 logical, and is drawn 10 below the top.
    const QImage scaled = image.scaled(QSize(40, 40) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF size = QSizeF(scaled.size()) / ratio;
    painter.drawImage(QRectF((40 - size.width()) / 2, (40 - size.height()) / 2, size.width(), size.height()), scaled);
    return pixmap;
}

QString managersOnly(const AppLocalizations &l10n)
{
    return l10n.text(u"Managers only"_qs, u"للمديرين فقط"_qs);
}

// A snack bar of the till home: the text, an optional "Open", gone after its life.
class OrderSnack : public QFrame {
public:
    OrderSnack(const QString &key, const QString &text, const QString &openText, std::function<void()> onOpen,
               QWidget *window, const HomeTickers &tickers, std::chrono::milliseconds life)
        : QFrame(window), m_life(tickers)
    {
        setObjectName(key);
        setProperty("kind", u"snackBar"_qs);
        // The mark by which closeEverythingAbove and showOrderSnack find these bars among the
        // window's frames.
        setProperty(kHomeSnack, true);
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 8, 12);
        auto *label = new QLabel(text);
        label->setObjectName(key + u".text"_qs);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        if (onOpen) {
            auto *open = makeButton(ButtonKind::text, key + u".open"_qs, openText);
            QObject::connect(open, &QPushButton::clicked, this, [this, onOpen = std::move(onOpen)] {
                // The action is kept in a local copy, so it can run to its end whatever becomes of
                // the bar and its button meanwhile.
                const std::function<void()> action = onOpen;
                hide();
                deleteLater();
                action();
            });
            row->addWidget(open);
        }
        // Leaves at least 32 pixels of the window free: 368 wide in a window of 400, and 560 from
        // a window of 592 upwards.
        const int width = std::min(560, window->width() - 32);
        setFixedWidth(width);
        // The width is fixed first, since the height depends on where the text wraps; only then
        // does the bar have the size it is placed with.
        adjustSize();
        placeMessage(this);
        show();
        raise();
        // The timer is a member, so it stops with the bar and cannot fire for one that is already
        // gone.
        m_life.start(life, [this] {
            hide();
            deleteLater();
        });
    }

private:
    OneShot m_life;
};

} // namespace

SellScreen::SellScreen(AppScope &scope, QWidget *parent) : SellScreen(scope, Options{}, parent) {}

SellScreen::SellScreen(AppScope &scope, Options options, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_options(std::move(options)), m_retail(scope.retailMode()),
      m_session(scope.openSession())
{
    setObjectName(u"sell"_qs);
    // Filled in before anything else is built: the auto-lock, the notice bar, the sync chip and
    // the order snack bars all take their timers from here. The scope is held by reference and
    // must outlive this screen.
    if (!m_options.tickers)
        m_options.tickers = [&scope] { return scope.makeTicker(ScopeTimer::tillHome); };
    m_autoLock = std::make_unique<OneShot>(m_options.tickers);
    m_floors = floorsProvider(scope);

    m_pages = new QStackedLayout(this);
    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new BusySpinner(48), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loading);
    buildHome();

    // The cashier has a handler of its own because a lock must close dialogs at once; the values
    // below can wait for the next turn.
    connect(&scope.cashier(), &LiveBase::changed, this, &SellScreen::cashierChanged);
    for (const LiveBase *value : std::initializer_list<const LiveBase *>{
             m_floors.get(), m_retail.get(), m_session.get(), scope.profile().get(), scope.companyLogo().get()})
        connect(value, &LiveBase::changed, this, &SellScreen::scheduleUpdate);
    connect(&scope.channelWorker(), &ChannelWorker::remoteOrderImported, this, &SellScreen::remoteOrder);
    connect(&scope.waiterService(), &WaiterService::orderReceived, this, &SellScreen::waiterOrder);
    // Watches the whole application, since a press goes to the button or label under the finger
    // and not to this widget.
    qApp->installEventFilter(this);
    // Taken before any change arrives, so that cashierChanged can tell a sign-out from a start
    // without a cashier.
    m_hadCashier = scope.cashier().state().has_value();
    applyState();
}

SellScreen::~SellScreen()
{
    m_autoLock->stop();
    // Gone before the body, whose destruction would otherwise tell this half-destroyed home of it.
    delete m_kitchenDialog.data();
}

void SellScreen::buildHome()
{
    m_home = new QWidget;
    m_home->setObjectName(u"sell.home"_qs);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 6);
    column->setSpacing(10);

    // The app bar.
    auto *bar = new QFrame;
    bar->setObjectName(u"sell.appBar"_qs);
    bar->setProperty("kind", u"card"_qs);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_badge = new QLabel;
    m_badge->setObjectName(u"sell.badge"_qs);
    m_badge->setFixedSize(40, 40);
    row->addWidget(m_badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel;
    m_title->setObjectName(u"sell.title"_qs);
    m_title->setStyleSheet(u"font-weight: bold; font-size: 17px;"_qs);
    titles->addWidget(m_title);
    m_subtitle = new QLabel;
    m_subtitle->setObjectName(u"sell.cashier"_qs);
    m_subtitle->setProperty("kind", u"hint"_qs);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);
    m_notices = new NoticeBar(m_scope, m_options.noticePeriod, m_options.tickers);
    row->addWidget(m_notices, 6);
    row->addStretch(1);
    row->addWidget(new OnlineChip(m_scope.online()));
    m_sync = new SyncChip(m_scope, m_options.tickers);
    row->addWidget(m_sync);
    m_language = new QPushButton;
    m_language->setObjectName(u"sell.language"_qs);
    m_language->setFlat(true);
    m_language->setIcon(QIcon(appIconPixmap(AppIcons::language, 22, devicePixelRatioF())));
    m_language->setIconSize(QSize(22, 22));
    connect(m_language, &QPushButton::clicked, this, [this] {
        try {
            m_scope.locale().toggle();
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Language: cannot store the choice:" << failure.what();
        }
        // Read again after the attempt, whether or not storing worked, and applied only if that
        // language is not already in force.
        const QString code = AppLocalizations::resolveLanguage(m_scope.locale().state());
        if (code != AppLanguage::current())
            AppLanguage::apply(code);
    });
    row->addWidget(m_language);
    m_lockButton = new QPushButton;
    m_lockButton->setObjectName(u"sell.lock"_qs);
    m_lockButton->setFlat(true);
    m_lockButton->setIcon(QIcon(appIconPixmap(AppIcons::lock, 22, devicePixelRatioF())));
    m_lockButton->setIconSize(QSize(22, 22));
    // Only changes the state; the lock page follows through cashierChanged, as it does for the
    // shortcut and the auto-lock.
    connect(m_lockButton, &QPushButton::clicked, this, [this] { m_scope.cashier().lock(); });
    row->addWidget(m_lockButton);
    m_admin = makeButton(ButtonKind::tonal, u"sell.admin"_qs, QString());
    m_admin->setIcon(QIcon(appIconPixmap(AppIcons::settings, 20, devicePixelRatioF())));
    connect(m_admin, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(new AdminPanel(m_scope, AdminSection::dashboard));
    });
    row->addWidget(m_admin);
    column->addWidget(bar);

    auto *bodyHost = new QWidget;
    // This host stays for the life of the home, while rebuildSession replaces the body inside it.
    m_bodyLayout = new QVBoxLayout(bodyHost);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(10);
    column->addWidget(bodyHost, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(new AppIcon(AppIcons::logo, 16));
    m_footer = new QLabel;
    m_footer->setObjectName(u"sell.footer"_qs);
    m_footer->setProperty("kind", u"hint"_qs);
    footer->addWidget(m_footer);
    footer->addStretch(1);
    column->addLayout(footer);

    PosShortcuts::Callbacks shortcuts;
    // Does not go through shortcut(), so it also works without an open session.
    shortcuts[ShortcutAction::lock] = [this] { m_scope.cashier().lock(); };
    shortcuts[ShortcutAction::newSale] = [this] {
        shortcut([this](const LocalSession &) {
            // The mode is read when the key is pressed, not when it is bound; a mode not yet known
            // counts as restaurant.
            if (m_retail->current().value_or(false))
                newSale(std::nullopt);
            else
                openOrder(std::nullopt);
        });
    };
    shortcuts[ShortcutAction::orders] = [this] {
        shortcut([this](const LocalSession &session) { showOrdersDialog(this, session.uuid); });
    };
    shortcuts[ShortcutAction::cashInOut] = [this] {
        shortcut([this](const LocalSession &session) { showCashMoveDialog(this, session.uuid); });
    };
    shortcuts[ShortcutAction::refund] = [this] { shortcut([this](const LocalSession &session) { refund(session); }); };
    auto *wrapped = new PosShortcuts(m_scope.shortcuts(), std::move(shortcuts), content);
    auto *background = new HomeBackground(m_scope, wrapped);
    auto *layout = new QVBoxLayout(m_home);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
    m_pages->addWidget(m_home);
    // Last, because it writes to the labels and buttons made above.
    retranslate();
}

void SellScreen::shortcut(const std::function<void(const LocalSession &)> &action)
{
    // Bound only while a session is open and the home is in front.
    const auto &session = m_session->current();
    // The session has two levels: an empty outer value means it is not loaded yet, an empty inner
    // one that none is open. Both must be there before the action gets it.
    if (m_showing != Showing::home || !session || !*session || !isTopRoute())
        return;
    action(**session);
}

std::optional<std::int64_t> SellScreen::shownFloor() const
{
    const auto &floors = m_floors->current();
    if (!floors || floors->floors.empty())
        return std::nullopt;
    // A chosen floor that is missing from the list gives way to the first one, but the choice is
    // not cleared: if the floor comes back, it is shown again.
    for (const RestaurantFloor &floor : floors->floors)
        if (m_selectedFloor && floor.id == *m_selectedFloor)
            return floor.id;
    return floors->floors.front().id;
}

bool SellScreen::autoLockRunning() const
{
    return m_autoLock->isActive();
}

QString SellScreen::title() const
{
    const auto &profile = m_scope.profile()->current();
    // The company name comes first, then the configuration's name, then the program's; a name made
    // only of blanks counts as missing.
    if (profile && *profile) {
        if (const QString company = (*profile)->companyName.trimmed(); !company.isEmpty())
            return company;
        if ((*profile)->configName)
            if (const QString config = (*profile)->configName->trimmed(); !config.isEmpty())
                return config;
    }
    return AppLocalizations::of(this).text(u"Zarvo POS"_qs, u"زارفو"_qs);
}

void SellScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_title->setText(title());
    QString config;
    if (const auto &profile = m_scope.profile()->current(); profile && *profile && (*profile)->configName)
        config = (*profile)->configName->trimmed();
    const auto &cashier = m_scope.cashier().state();
    m_subtitle->setText(config + u" · "_qs + (cashier ? cashier->name : QString()));
    // A logo not loaded yet and a company without one both come out as "no logo", which gives the
    // program's own picture.
    m_badge->setPixmap(badgePixmap(m_scope.companyLogo()->current().value_or(std::nullopt), devicePixelRatioF()));
    // The button names the language it leads to, not the one in use.
    const QString language = l10n.isEnglish() ? u"العربية"_qs : u"English"_qs;
    m_language->setToolTip(language);
    m_language->setAccessibleName(language);
    const QString lock = l10n.text(u"Lock"_qs, u"قفل"_qs);
    m_lockButton->setToolTip(lock);
    m_lockButton->setAccessibleName(lock);
    // Without a cashier nobody is a manager, so the admin button is disabled while the till is
    // locked.
    const bool manager = cashier && cashier->isManager;
    const QString admin = l10n.text(u"Admin panel"_qs, u"لوحة الإدارة"_qs);
    m_admin->setText(admin);
    m_admin->setAccessibleName(admin);
    m_admin->setToolTip(manager ? admin : managersOnly(l10n));
    m_admin->setEnabled(manager);
    m_footer->setText(l10n.text(u"Powered by Zarvo POS"_qs, u"مدعوم من Zarvo POS"_qs));
}

void SellScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The floor chips and the hosted parts take the new language with a new build, once no dialog of theirs
        // is open.
        if (m_body == Body::restaurant || m_body == Body::retail) {
            m_bodyStale = true;
            scheduleUpdate();
        }
    }
}

void SellScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_reportedSell)
        return;
    // Reported once, for the first show only; coming back from another screen does not report
    // again.
    m_reportedSell = true;
    QPointer<SellScreen> self(this);
    QTimer::singleShot(0, this, [this] { m_scope.uiSnapshot().set(u"sell"_qs); });
}

// ---- What the home shows ------------------------------------------------------------------------------------

void SellScreen::scheduleUpdate()
{
    // Several changes in one turn, such as a new session together with new floors, lead to a
    // single update.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Next turn: a screen that signs someone in or opens the session finishes its own work before it goes.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change it causes can schedule another one.
        m_scheduled = false;
        applyState();
    });
}

void SellScreen::applyState()
{
    retranslate();
    const bool locked = !m_scope.cashier().state();
    if (locked) {
        // Forgetting the kind of body makes the first rebuildBody after signing in treat the old
        // body as different and build a new one.
        m_body = Body::none;
        // A lock screen already on show is kept, so an update arriving in the background does not
        // throw away what is being entered on it.
        if (m_showing != Showing::lock || !m_lock) {
            m_showing = Showing::lock;
            delete m_lock.data();
            m_lock = new LockScreen(m_scope);
            m_pages->addWidget(m_lock);
        }
        m_pages->setCurrentWidget(m_lock);
        Q_EMIT rebuilt();
        return;
    }
    if (m_lock) {
        m_lock->hide();
        m_lock->deleteLater();
        m_lock = nullptr;
    }
    // The floors are awaited in retail mode too, as this check comes before the mode is looked at.
    if (!m_floors->current()) {
        m_showing = Showing::loading;
        m_pages->setCurrentWidget(m_loading);
        Q_EMIT rebuilt();
        return;
    }
    m_showing = Showing::home;
    m_pages->setCurrentWidget(m_home);
    // Must come before the two steps below it, since both go by the kind of body chosen here.
    rebuildBody();
    Q_EMIT rebuilt();
    maybeAutoStart();
    // Asked only over a body with an open session, as that body is the dialog's parent. While the
    // dialog is open, or once the question is settled, further updates do not ask again.
    if (!m_kitchenAnswered && !m_kitchenDialog && (m_body == Body::restaurant || m_body == Body::retail))
        askUnconfirmedKitchen();
}

void SellScreen::rebuildBody()
{
    const auto &session = m_session->current();
    // Not loaded gives the spinner, no open session gives the view that opens one, and an open
    // session gives the body of the present mode.
    Body wanted;
    if (!session)
        wanted = Body::loading;
    else if (!*session)
        wanted = Body::openSession;
    else
        wanted = m_retail->current().value_or(false) ? Body::retail : Body::restaurant;
    const std::optional<QString> sessionUuid = session && *session ? std::optional((*session)->uuid) : std::nullopt;
    const auto &cashier = m_scope.cashier().state();
    const bool manager = cashier && cashier->isManager;
    // The session and the cashier's rights count as well as the kind, because the session bar, the
    // floor card and the retail home are made with them.
    const bool same = wanted == m_body && sessionUuid == m_bodySession && manager == m_bodyManager && m_bodyWidget;
    // Keeps the widgets, and with them whatever the cashier is doing there. A stale body is
    // rebuilt even if it is the same, for its texts are in the old language.
    if (same && !m_bodyStale) {
        // The same kind of body: what changed is drawn in place.
        if (m_sessionBar && session && *session)
            m_sessionBar->setSession(**session);
        if (m_body == Body::restaurant)
            refreshFloors();
        return;
    }
    // A person is using a dialog of the body: the new body waits until it closes.
    if (m_bodyWidget && bodyDialogOpen()) {
        // The session bar can still take new figures behind the dialog. The remembered kind,
        // session and rights stay as they were, so the next call sees the difference again and
        // builds then.
        if (m_sessionBar && same && session && *session)
            m_sessionBar->setSession(**session);
        return;
    }
    m_body = wanted;
    m_bodySession = sessionUuid;
    m_bodyManager = manager;
    rebuildSession();
}

// Besides answering, this arranges the retry: for each open window of the body it connects the
// window's end to scheduleUpdate.
bool SellScreen::bodyDialogOpen()
{
    bool open = false;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The till's own window is left out; it holds the body rather than belonging to it.
        if (!window->isVisible() || window->window() == this->window())
            continue;
        // Parents are followed across window borders, so a dialog opened from another dialog of
        // the body is found too.
        for (QWidget *up = window->parentWidget(); up; up = up->parentWidget()) {
            if (up != m_bodyWidget)
                continue;
            open = true;
            // Covers windows that are not dialogs or are deleted without finishing. Unique
            // connections matter because this runs on each update that finds the body out of date,
            // and repeated ones would pile up.
            connect(window, &QObject::destroyed, this, &SellScreen::scheduleUpdate, Qt::UniqueConnection);
            if (auto *dialog = qobject_cast<QDialog *>(window))
                connect(dialog, &QDialog::finished, this, &SellScreen::scheduleUpdate, Qt::UniqueConnection);
            break;
        }
    }
    return open;
}

void SellScreen::rebuildSession()
{
    if (m_bodyWidget) {
        // Hidden at once so that it does not show beside the new body, but deleted only when
        // control is back in the event loop.
        m_bodyWidget->hide();
        m_bodyWidget->deleteLater();
    }
    m_bodyStale = false;
    // These point into the old body. refreshFloors and rebuildBody test them, so they must be
    // empty until the new body has set its own.
    m_openSession = nullptr;
    m_sessionBar = nullptr;
    m_floorChips = nullptr;
    m_floorArea = nullptr;
    m_floorCard = nullptr;
    QWidget *body = nullptr;
    switch (m_body) {
    case Body::none:
        return;
    case Body::loading: {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(new BusySpinner(40), 0, Qt::AlignCenter);
        break;
    }
    case Body::openSession:
        m_openSession = new OpenSessionView(m_scope);
        body = m_openSession;
        break;
    case Body::restaurant:
    case Body::retail: {
        // Both dereferences hold because rebuildBody chooses these two kinds only with an open
        // session.
        const LocalSession session = **m_session->current();
        body = new QWidget;
        body->setObjectName(u"sell.body"_qs);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        const bool retail = m_body == Body::retail;
        m_sessionBar = makeSessionBar(
            m_scope, session, m_bodyManager,
            [this] {
                if (m_retail->current().value_or(false))
                    newSale(std::nullopt);
                else
                    openOrder(std::nullopt);
            },
            retail);
        column->addWidget(m_sessionBar);
        if (retail) {
            // The retail home hands over either an order to go on with or nothing, and newSale
            // takes both.
            column->addWidget(makeRetailHome(m_scope, session.uuid,
                                             [this](std::optional<LocalOrder> order) { newSale(std::move(order)); }),
                              1);
            break;
        }
        m_floorChips = new QWidget;
        column->addWidget(m_floorChips);
        m_floorArea = new QVBoxLayout;
        m_floorArea->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_floorArea, 1);
        m_bodyWidget = body;
        // Fills the chips and the plan through the same path as later changes, so a new body and
        // an updated one cannot differ.
        refreshFloors();
        break;
    }
    }
    m_bodyWidget = body;
    m_bodyLayout->addWidget(body);
    body->show();
}

void SellScreen::refreshFloors()
{
    // There is nothing to draw in when the body is not the restaurant's, since rebuildSession then
    // leaves both pointers empty.
    if (!m_floorChips || !m_floorArea || !m_floors->current())
        return;
    const FloorsData &floors = *m_floors->current();
    const std::optional<std::int64_t> shown = shownFloor();

    // The chips: one per floor when there are several. They open no dialog, so they are simply made again.
    delete m_floorChips->layout();
    // Deleting a layout leaves its widgets alive, so the old chips are removed one by one, and at
    // once.
    for (QWidget *old : m_floorChips->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *chips = new QHBoxLayout(m_floorChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    if (floors.floors.size() > 1) {
        for (const RestaurantFloor &floor : floors.floors) {
            auto *chip = makeButton(ButtonKind::tonal, u"floor."_qs + QString::number(floor.id), floor.name);
            // The shown floor stands out by its colour alone; all chips keep one type size.
            if (shown == floor.id)
                chip->setProperty("kind", u"chosen"_qs);
            chip->setCheckable(true);
            chip->setChecked(shown == floor.id);
            chip->setIcon(QIcon(appIconPixmap(AppIcons::floors, 18, devicePixelRatioF())));
            chip->setMinimumHeight(40);
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            // The id is captured by value; `floor` refers into the live list, which may have been
            // replaced by the time of the click.
            connect(chip, &QPushButton::clicked, this, [this, id = floor.id] {
                m_selectedFloor = id;
                // After the click has finished with the chip, which goes.
                QTimer::singleShot(0, this, [this] {
                    // Changing the floor needs no new body: the chips are made again and the
                    // existing card is given the other floor's tables.
                    refreshFloors();
                    Q_EMIT rebuilt();
                });
            });
            chips->addWidget(chip);
        }
        chips->addStretch(1);
    }
    // A single floor leaves nothing to choose, so the row takes no space.
    m_floorChips->setVisible(floors.floors.size() > 1);

    // The plan keeps its tiles (and whatever they animate) when the tables change.
    if (!shown) {
        delete m_floorCard.data();
        // Deleting the card also took its item out of the layout, so the count is 0 the first
        // time. Later calls find the stretch and do not add another.
        if (m_floorArea->count() == 0)
            m_floorArea->addStretch(1);
        return;
    }
    if (m_floorCard) {
        m_floorCard->setTables(floors.tablesOf(*shown));
        return;
    }
    // Takes out the stretch left from a time without floors; an item taken from a layout belongs
    // to the caller and must be deleted.
    while (QLayoutItem *item = m_floorArea->takeAt(0))
        delete item;
    // m_bodySession is set here: rebuildBody stores it before it lets rebuildSession make a
    // restaurant body, which is the only one with a floor area.
    m_floorCard = makeFloorCard(m_scope, *m_bodySession, floors.tablesOf(*shown),
                                [this](const RestaurantTable &table) { openOrder(table); });
    m_floorArea->addWidget(m_floorCard, 1);
}

// ---- Locking ------------------------------------------------------------------------------------------------

void SellScreen::cashierChanged()
{
    const bool hasCashier = m_scope.cashier().state().has_value();
    // Only the step from signed in to signed out closes things; a change from one cashier to
    // another just updates the home.
    if (m_hadCashier && !hasCashier) {
        // Lets the next sign-in in retail mode start a sale by itself again.
        m_autoStartDone = false;
        m_autoLock->stop();
        // Runs at once, while the lock page itself appears on the next turn through
        // scheduleUpdate.
        closeEverythingAbove();
    }
    m_hadCashier = hasCashier;
    scheduleUpdate();
}

void SellScreen::closeEverythingAbove()
{
    // The flows' dialogs first (their flows see no answer), then any other dialog of this window, newest first.
    closeFlowDialogs();
    QWidget *window = this->window();
    const QList<QDialog *> dialogs = window->findChildren<QDialog *>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (QDialog *dialog = *it; dialog->isVisible())
            dialog->reject();
    if (Navigator *navigator = Navigator::of(this))
        navigator->popToFirst();
    // The plain message and the order snack bars are separate: the loop below finds only frames
    // that carry the home's mark.
    hideSnack(this);
    for (QFrame *bar : window->findChildren<QFrame *>()) {
        if (bar->property(kHomeSnack).toBool()) {
            bar->hide();
            bar->deleteLater();
        }
    }
}

bool SellScreen::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) && watched->isWidgetType()) {
        // isAncestorOf is true only within one window, so a dialog does not count as part of the
        // home even if a widget of the home is its parent.
        auto *widget = static_cast<QWidget *>(watched);
        // Only presses on the selling home itself, not on screens or dialogs above it.
        if (m_showing == Showing::home && m_home->isVisible() && (widget == m_home || m_home->isAncestorOf(widget)))
            activity();
    }
    // A disabled button takes no taps, and a touch screen shows no tooltip: a cashier's tap on the admin button
    // says why it does nothing.
    if (watched == m_admin && !m_admin->isEnabled() && event->type() == QEvent::MouseButtonRelease) {
        // The release must end inside the button, as for a real click; a finger that slides off
        // gets no message.
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() == Qt::LeftButton && m_admin->rect().contains(release->position().toPoint()))
            showSnack(this, managersOnly(AppLocalizations::of(this)));
    }
    // The filter only watches: the press still reaches the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}

// Starts the countdown afresh: with 5 minutes set, presses at minute 0 and minute 3 lead to a lock
// at minute 8. Presses on an order screen or in a dialog do not come here, so the countdown runs
// on behind them.
void SellScreen::activity()
{
    // Stopped before the setting is read, so switching the auto-lock off also ends a countdown
    // already running.
    m_autoLock->stop();
    const int minutes = m_scope.autoLock().state();
    if (minutes <= 0 || !m_scope.cashier().state())
        return;
    m_autoLock->start(std::chrono::minutes(minutes), [this] { m_scope.cashier().lock(); });
}

// ---- Sales --------------------------------------------------------------------------------------------------

bool SellScreen::isTopRoute() const
{
    Navigator *navigator = Navigator::of(this);
    // Without a navigator no screen can lie above the home, so it counts as being in front.
    if (!navigator)
        return true;
    QWidget *top = navigator->top();
    // The navigator's top screen may be a wrapper with the home somewhere inside it.
    return top && (top == this || top->isAncestorOf(this));
}

void SellScreen::maybeAutoStart()
{
    if (m_body != Body::retail || m_autoStartDone)
        return;
    // Set before the attempt, so there is one for each sign-in. If the home is no longer in front
    // on the next turn, no sale starts until cashierChanged clears this at a lock.
    m_autoStartDone = true;
    QTimer::singleShot(0, this, [this] {
        // Checked again because a lock, a change of mode or another screen may have come in since
        // the last turn.
        if (stillShown(this) && m_showing == Showing::home && m_body == Body::retail && isTopRoute())
            newSale(std::nullopt);
    });
}

// Asks about dishes that may not have reached the kitchen, then prints them again, forgets them,
// or leaves the question open. m_kitchenAnswered is set when there was nothing to ask or one of
// the two buttons was used, which keeps applyState from asking again.
QCoro::Task<> SellScreen::askUnconfirmedKitchen()
{
    std::vector<UnconfirmedKitchenSend> sends;
    try {
        sends = m_scope.printService().unconfirmedKitchenSends();
    } catch (const StoreException &failure) {
        // Looked at again the next time the home shows.
        qWarning().noquote() << "Unconfirmed kitchen sends could not be read:" << failure.what();
        co_return;
    }
    if (sends.empty() || !m_bodyWidget) {
        // With sends waiting but no body to open the dialog over, the question stays unsettled and
        // a later update asks it.
        m_kitchenAnswered = sends.empty();
        co_return;
    }
    // Holds its own copy of the sends and gets the language as an argument, so the words can be
    // made again whenever the language changes.
    const auto texts = [sends](const AppLocalizations &l10n) {
        QStringList orders;
        for (const UnconfirmedKitchenSend &send : sends) {
            QStringList items;
            // Each dish keeps its own reading order inside an Arabic sentence.
            const auto dish = [](const KitchenItem &item) {
                return isolated(qty(item.qty) + u" × "_qs + item.name +
                                (item.note ? u" ("_qs + *item.note + u')' : QString()));
            };
            for (const KitchenItem &item : send.added)
                items << dish(item);
            for (const KitchenItem &item : send.cancelled)
                items << l10n.text(u"cancelled "_qs, u"ملغى "_qs) + dish(item);
            orders << u"• "_qs + ltr(send.orderName) + u": "_qs + items.join(u", "_qs);
        }
        return ConfirmTexts{
            l10n.text(u"The kitchen may not have these"_qs, u"ربما لم تصل هذه إلى المطبخ"_qs),
            l10n.text(u"These were being sent to the kitchen when the till stopped, or their printer failed, and "
                      "the till could not tell whether they printed:"_qs,
                      u"كانت هذه تُرسل إلى المطبخ عندما توقفت نقطة البيع، أو تعطلت طابعتها، ولم تعرف نقطة البيع "
                      "هل طُبعت:"_qs) +
                u"\n"_qs + orders.join(u'\n'),
            l10n.text(u"Print again"_qs, u"اطبع مرة أخرى"_qs),
            l10n.text(u"The kitchen has them"_qs, u"وصلت إلى المطبخ"_qs)};
    };
    QPointer<SellScreen> self(this);
    QPointer<QDialog> dialog = makeConfirmDialog(m_bodyWidget, u"kitchen.unconfirmed"_qs, texts);
    // Lets applyState see that the question is open, and the destructor remove it in time.
    m_kitchenDialog = dialog;
    // Only the button says the kitchen has them; a dialog closed otherwise (Escape, a lock) asks again later.
    auto forget = std::make_shared<bool>(false);
    // The flag is shared with the button's handler, which therefore does not depend on this
    // coroutine's own variables.
    if (auto *cancel = dialog->findChild<QPushButton *>(u"kitchen.unconfirmed.cancel"_qs))
        connect(cancel, &QPushButton::clicked, dialog, [forget] { *forget = true; });
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    // Does nothing if the dialog has already gone with the body or the home. The check of `self`
    // must follow before any member is used.
    delete dialog.data();
    if (!self)
        co_return;
    PrintService &print = m_scope.printService();
    if (*forget) {
        m_kitchenAnswered = true;
        for (const UnconfirmedKitchenSend &send : sends)
            print.forgetUnconfirmed(send.orderUuid);
        co_return;
    }
    // Neither button was used. m_kitchenAnswered is still false, so the next update of the home
    // asks again.
    if (answer != QDialog::Accepted)
        co_return;
    // Set before the first print, because updates that arrive while printing is awaited would
    // otherwise open the question a second time.
    m_kitchenAnswered = true;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QStringList failed;
    QStringList notes;
    bool printed = false;
    for (const UnconfirmedKitchenSend &send : sends) {
        // Each order is tried on its own: a failure is noted and the remaining ones are still
        // sent.
        try {
            QCoro::Task<PrintReport> sending = print.sendUnconfirmedAgain(send.orderUuid, l10n.localeName());
            const PrintReport report = co_await std::move(sending);
            failed << report.failed;
            printed = printed || !report.printed.isEmpty();
            if (const QString note = kitchenNotesText(l10n, report); !note.isEmpty())
                notes << note;
        } catch (const std::logic_error &) {
            // Caught ahead of std::exception, from which it derives, so that errors in the program
            // itself pass on instead of being shown as printer trouble.
            throw;
        } catch (const std::exception &failure) {
            failed << errorText(l10n, failure);
        }
        // Each wait can outlast the home, so this is checked after every order and not just once
        // at the end.
        if (!self)
            co_return;
    }
    // Only what printed is said to have printed; a dish no printer takes is named.
    QStringList parts;
    // A failure takes precedence: if one order printed and another did not, only the failure is
    // told. Notes are added in either case.
    if (!failed.isEmpty())
        parts << l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs) + failed.join(u"; "_qs);
    else if (printed)
        parts << l10n.text(u"Printed again in the kitchen"_qs, u"طُبعت مرة أخرى في المطبخ"_qs);
    parts << notes;
    if (parts.isEmpty())
        parts << l10n.text(u"Nothing new for the kitchen"_qs, u"لا جديد للمطبخ"_qs);
    if (stillShown(this))
        showSnack(this, parts.join(u'\n'));
}

// Takes the order and the title by value, since the coroutine may still be running when the
// caller's own are gone. It ends only when the order screen has closed, which newSale relies on.
QCoro::Task<> SellScreen::show(LocalOrder order, QString title)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->pushAndWait(new OrderScreen(m_scope, order.uuid, title));
}

QCoro::Task<> SellScreen::openOrder(std::optional<RestaurantTable> table)
{
    const auto &cashierState = m_scope.cashier().state();
    const auto &sessionState = m_session->current();
    if (!cashierState || !sessionState || !*sessionState)
        co_return;
    // Copied because the live values can change or empty while the bill dialog is open.
    const Cashier cashier = *cashierState;
    const LocalSession session = **sessionState;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString title = table ? l10n.text(u"Table "_qs, u"طاولة "_qs) + QString::number(table->tableNumber)
                                : l10n.text(u"Takeaway"_qs, u"سفري"_qs);
    SellService &sell = m_scope.sellService();
    std::optional<LocalOrder> order;
    if (table) {
        std::vector<LocalOrder> bills = sell.tableBills(session.uuid, table->id);
        // With no bill or just one there is nothing to choose, and draftFor below settles the
        // order for the table.
        if (bills.size() >= 2) {
            QPointer<SellScreen> self(this);
            order = co_await chooseBill(std::move(bills), table->tableNumber, cashier, session.uuid, table->id);
            // No order here means that the dialog was closed without a choice; falling through
            // would start a draft nobody asked for.
            if (!self || !stillShown(this) || !order)
                co_return;
        }
    }
    if (!order) {
        // Without a table the options stay as they are by default, which makes this a takeaway
        // order.
        DraftOptions options;
        if (table)
            options.tableId = table->id;
        order = sell.draftFor(cashier, session.uuid, options);
    }
    co_await show(*order, title);
}

QCoro::Task<std::optional<LocalOrder>> SellScreen::chooseBill(std::vector<LocalOrder> bills, int tableNumber,
                                                              const Cashier &cashier, QString sessionUuid,
                                                              std::int64_t tableId)
{
    // `cashier` is a reference to the caller's object, so it is copied before the first wait and
    // used after it.
    const Cashier who = cashier;
    // Owned by the home, so it goes with it (a pause replaces the whole till).
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"bill.dialog"_qs);
    dialog->setMinimumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    auto *label = new QLabel;
    label->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(label);
    const auto &catalog = m_scope.catalog()->current();
    const QString symbol = catalog ? catalog->currencySymbol() : QString();
    // The buttons write to these two by reference. That holds because they live as long as this
    // coroutine, which deletes the dialog as soon as the wait is over.
    std::optional<LocalOrder> chosen;
    bool fresh = false;
    for (const LocalOrder &bill : bills) {
        auto *button = makeButton(ButtonKind::outlined, u"bill."_qs + bill.name, QString());
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(14, 4, 14, 4);
        auto *name = new QLabel(bill.name + u"  ·  "_qs + bill.employeeName);
        // The labels let presses through to the button they lie on; otherwise a tap on the name or
        // the amount would do nothing.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name, 1);
        auto *amount = new QLabel(moneyText(bill.amountTotal, symbol));
        amount->setObjectName(u"bill."_qs + bill.name + u".total"_qs);
        amount->setStyleSheet(u"font-weight: bold;"_qs);
        amount->setLayoutDirection(Qt::LeftToRight);
        amount->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(amount);
        // The button has no text of its own, only labels laid over it, so a screen reader needs
        // the whole line here.
        button->setAccessibleName(bill.name + u"  ·  "_qs + bill.employeeName + u' ' + money(bill.amountTotal, symbol));
        button->setMinimumHeight(48);
        // The bill is captured by value, as the loop's reference does not last until the click.
        connect(button, &QPushButton::clicked, dialog, [dialog, &chosen, bill] {
            chosen = bill;
            dialog->accept();
        });
        column->addWidget(button);
    }
    auto *newBill = makeButton(ButtonKind::tonal, u"bill.new"_qs, QString());
    newBill->setStyleSheet(u"font-weight: bold;"_qs);
    followLanguage(dialog, [dialog, label, newBill, tableNumber](const AppLocalizations &l10n) {
        const QString heading = l10n.text(u"Bills of "_qs, u"فواتير "_qs) + l10n.text(u"Table "_qs, u"طاولة "_qs) +
                                QString::number(tableNumber);
        dialog->setWindowTitle(heading);
        label->setText(heading);
        const QString newText = l10n.text(u"New bill"_qs, u"فاتورة جديدة"_qs);
        newBill->setText(u"+  "_qs + newText);
        newBill->setAccessibleName(newText);
    });
    newBill->setMinimumHeight(48);
    connect(newBill, &QPushButton::clicked, dialog, [dialog, &fresh] {
        fresh = true;
        dialog->accept();
    });
    column->addWidget(newBill);
    QPointer<SellScreen> self(this);
    // The dialog goes with the home when a pause or a lock takes the home away while it is open.
    QPointer<QDialog> owned(dialog);
    const std::optional<int> result = co_await awaitDialog(dialog);
    delete owned.data();
    // The home is checked first, since the steps below use its scope.
    if (!self || !result || *result != QDialog::Accepted)
        co_return std::nullopt;
    if (fresh) {
        DraftOptions options;
        options.tableId = tableId;
        // Asks for a further bill although the table already has some; openOrder's own request for
        // a draft leaves this unset.
        options.newBill = true;
        co_return m_scope.sellService().draftFor(who, sessionUuid, options);
    }
    co_return chosen;
}

QCoro::Task<> SellScreen::refund(LocalSession session)
{
    QPointer<SellScreen> self(this);
    // `shown` keeps the running refund until it has ended; its result says whether it was paid.
    QCoro::Task<bool> shown = runRefund(this, std::move(session));
    const bool paid = co_await std::move(shown);
    // In retail mode the refund receipt's "New sale" leads on to the next sale, as it does after a sale.
    if (!paid || !self || !stillShown(this) || !m_retail->current().value_or(false))
        co_return;
    whenInFrontAgain(this, [this] {
        // Asked again because time passes until the home is back in front: the cashier may have
        // locked the till or the mode may have changed.
        if (m_retail->current().value_or(false) && m_scope.cashier().state() && isTopRoute())
            newSale(std::nullopt);
    });
}

// Runs one retail sale, and after a paid one starts the next by calling itself. The chain ends
// when an order is left unpaid or discarded, the cashier signs out, the mode changes or the home
// is no longer shown.
QCoro::Task<> SellScreen::newSale(std::optional<LocalOrder> resume)
{
    const auto &cashierState = m_scope.cashier().state();
    const auto &sessionState = m_session->current();
    if (!cashierState || !sessionState || !*sessionState)
        co_return;
    const Cashier cashier = *cashierState;
    const LocalSession session = **sessionState;
    SellService &sell = m_scope.sellService();
    LocalOrder order;
    if (resume) {
        order = *resume;
    } else {
        std::optional<LocalOrder> candidate;
        const LivePtr<std::vector<LocalOrder>> drafts = sell.watchDrafts(session.uuid);
        // Looks for a draft to use again instead of leaving empty ones behind: no table, no refund
        // and no lines. There is no early exit, so the last match in the list is taken.
        for (const LocalOrder &draft : drafts->current().value_or(std::vector<LocalOrder>{}))
            if (!draft.tableId && !draft.refundOfUuid && sell.linesOf(draft.uuid).empty())
                candidate = draft;
        // A draft left empty by whoever sold before is this cashier's sale from now on.
        order = candidate ? sell.takeUpDraft(candidate->uuid, cashier) : sell.draftFor(cashier, session.uuid);
    }
    QPointer<SellScreen> self(this);
    // Returns once the order screen has closed, whichever way that happened.
    co_await show(order, AppLocalizations::of(this).text(u"Sale"_qs, u"بيع"_qs));
    if (!self || !stillShown(this))
        co_return;
    std::optional<LocalOrder> after;
    try {
        // Read afresh from the store, because `order` is still as it was before the sale; looking
        // up an order that no longer exists throws.
        after = sell.order(order.uuid);
    } catch (const std::exception &) {
        // Cancelled and discarded on the order screen: no new sale.
        co_return;
    }
    if (after && after->state == u"paid"_qs && m_retail->current().value_or(false) && m_scope.cashier().state())
        co_await newSale(std::nullopt);
}

// ---- Orders from elsewhere ----------------------------------------------------------------------------------

void SellScreen::remoteOrder(const RemoteOrderEvent &event)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString table = event.tableName.isEmpty() ? l10n.text(u"Takeaway"_qs, u"سفري"_qs) : event.tableName;
    const QString key = u"remote.notice"_qs;
    // Without an order there is nothing to open, so the bar gets no order id and therefore no
    // "Open" button.
    if (!event.result.order) {
        showOrderSnack(key,
                       l10n.text(u"An order from the menu for %1 had no known items."_qs,
                                 u"طلب من المنيو لـ %1 لا يحتوي أصنافًا معروفة."_qs)
                           .arg(table),
                       std::nullopt, table);
        return;
    }
    QStringList lines{l10n.text(u"New order from the menu: "_qs, u"طلب جديد من المنيو: "_qs) + table};
    if (!event.note.isEmpty())
        lines << event.note;
    if (!event.result.skipped.isEmpty())
        lines << l10n.text(u"Unknown items skipped: "_qs, u"أصناف غير معروفة تم تجاهلها: "_qs) +
                     event.result.skipped.join(u", "_qs);
    // The table's name goes along as the title of the order screen that "Open" leads to.
    showOrderSnack(key, lines.join(u'\n'), event.result.order->uuid, table);
}

void SellScreen::waiterOrder(const WaiterOrderEvent &event)
{
    // A waiter's order that produced none is passed over in silence, unlike one from the menu.
    if (!event.result.order)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString table = l10n.text(u"Table "_qs, u"طاولة "_qs) + QString::number(event.tableNumber);
    QStringList lines{l10n.text(u"%1 sent an order for %2"_qs, u"أرسل %1 طلبًا لـ %2"_qs).arg(event.waiterName, table)};
    if (!event.result.skipped.isEmpty())
        lines << l10n.text(u"Unknown items skipped: "_qs, u"أصناف غير معروفة تم تجاهلها: "_qs) +
                     event.result.skipped.join(u", "_qs);
    // A failed kitchen print does not hold back the notice; it adds a line, and the order can
    // still be opened.
    if (event.kitchenError)
        lines << l10n.text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs) + *event.kitchenError;
    showOrderSnack(u"waiter.notice"_qs, lines.join(u'\n'), event.result.order->uuid, table);
}

void SellScreen::showOrderSnack(const QString &key, const QString &text, std::optional<QString> orderUuid,
                                const QString &title)
{
    QWidget *host = window();
    // The newest replaces the one on screen.
    hideSnack(this);
    // Direct children are enough here, because OrderSnack takes the window itself as its parent.
    for (QFrame *bar : host->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->property(kHomeSnack).toBool()) {
            bar->hide();
            bar->deleteLater();
        }
    std::function<void()> onOpen;
    // "Open" only while someone is signed in; a lock takes the bar away.
    if (orderUuid && m_scope.cashier().state())
        onOpen = [self = QPointer<SellScreen>(this), uuid = *orderUuid, title] {
            // The bar belongs to the window and not to the home, so the home may be gone by the
            // time "Open" is pressed.
            if (self)
                self->openFromSnack(uuid, title);
        };
    auto *snack = new OrderSnack(key, text, AppLocalizations::of(this).text(u"Open"_qs, u"فتح"_qs), std::move(onOpen),
                                 host, m_options.tickers, m_options.snackLife);
    // It floats over the window, but belongs to the till: it goes with the home (a pause replaces the till).
    connect(this, &QObject::destroyed, snack, &QObject::deleteLater);
}

void SellScreen::openFromSnack(const QString &orderUuid, const QString &title)
{
    // Checked again at the press, since the cashier was only known to be signed in when the bar
    // was made.
    if (!m_scope.cashier().state())
        return;
    // Does not wait for the screen to close, so an order paid this way is not followed by a new
    // sale.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new OrderScreen(m_scope, orderUuid, title));
}

} // namespace zarvo
