/*
 * Keeps one page on view out of three, chosen from two live values: the signed-in cashier and the
 * current open session. A change of either goes to scheduleUpdate, which folds a burst of changes
 * into one deferred switchPage; that asks wanted() which page is due and replaces the shown one
 * when the answer differs. The plain home watches the same two values itself, but just to keep its
 * own text current.
 */
#include "ui/lock/lock_gate.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/open_session_view.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/press_guard.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The plain home page: says the till is open, with its configuration, and locks it.
class PlainHome : public QWidget {
public:
    PlainHome(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
    {
        setObjectName(QStringLiteral("sell.home"));
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(14);
        column->addWidget(new AppIcon(AppIcons::register_, 64), 0, Qt::AlignHCenter);
        m_title = new QLabel;
        m_title->setObjectName(QStringLiteral("sell.home.title"));
        m_title->setProperty("kind", QStringLiteral("sectionTitle"));
        m_title->setAlignment(Qt::AlignCenter);
        column->addWidget(m_title);
        m_detail = new QLabel;
        m_detail->setObjectName(QStringLiteral("sell.home.detail"));
        m_detail->setAlignment(Qt::AlignCenter);
        m_detail->setWordWrap(true);
        column->addWidget(m_detail);
        m_lock = makeButton(ButtonKind::filled, QStringLiteral("sell.lock"), QString());
        m_lock->setIcon(QIcon(appIconPixmap(AppIcons::lock, 20, devicePixelRatioF())));
        m_lock->setLayoutDirection(Qt::LeftToRight);
        // The click only calls lock(); taking this page away is left to LockGate, which watches
        // the same cashier.
        connect(m_lock, &QPushButton::clicked, this, [this] { m_scope.cashier().lock(); });
        column->addWidget(m_lock);
        auto *card = new GlassCard(content, 28);
        card->setFixedWidth(420);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ArtBackground(QStringLiteral("assets/backgrounds/loader_bg.png"), card, scope.theme()));
        connect(&m_scope.cashier(), &LiveBase::changed, this, &PlainHome::retranslate);
        connect(m_scope.openSession().get(), &LiveBase::changed, this, &PlainHome::retranslate);
        retranslate();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange)
            retranslate();
    }

private:
    void retranslate()
    {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        m_title->setText(l10n.text(u"The till is open"_qs, u"الكاشير مفتوح"_qs));
        QStringList lines;
        if (const auto &cashier = m_scope.cashier().state())
            lines << cashier->name;
        // Two levels are tested, outer first: the value may not be there yet, or it may say that
        // there is no session. Either way the line is left out.
        if (const auto &session = m_scope.openSession()->current(); session && *session)
            lines << l10n.text(u"Session opened by "_qs, u"فتح الجلسة "_qs) + (*session)->cashierName;
        m_detail->setText(lines.join(u'\n'));
        const QString lock = l10n.text(u"Lock"_qs, u"قفل"_qs);
        m_lock->setText(lock);
        m_lock->setAccessibleName(lock);
    }

    AppScope &m_scope;
    QLabel *m_title;
    QLabel *m_detail;
    QPushButton *m_lock;
};

} // namespace

LockGate::LockGate(AppScope &scope, PageFactory makeHome, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_makeHome(std::move(makeHome))
{
    setObjectName(QStringLiteral("sell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_scope.cashier(), &LiveBase::changed, this, &LockGate::scheduleUpdate);
    connect(m_scope.openSession().get(), &LiveBase::changed, this, &LockGate::scheduleUpdate);
    // switchPage builds the first page because m_page is null, although m_showing already equals
    // wanted(). The gate so has a page before its constructor ends.
    m_showing = wanted();
    m_page = nullptr;
    switchPage();
}

QWidget *LockGate::plainHome(AppScope &scope, QWidget *parent)
{
    return new PlainHome(scope, parent);
}

LockGate::Showing LockGate::wanted() const
{
    // The cashier is asked first, so with nobody signed in the lock page wins even while a session
    // is open.
    if (!m_scope.cashier().state())
        return Showing::lock;
    const auto &session = m_scope.openSession()->current();
    if (!session || !*session)
        return Showing::openSession;
    return Showing::home;
}

void LockGate::scheduleUpdate()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before switching, so a change raised while the new page is being built queues
        // another pass instead of being dropped.
        m_scheduled = false;
        switchPage();
    });
}

void LockGate::switchPage()
{
    const Showing next = wanted();
    // A state that changed and came back before the timer ran keeps its page and what is typed
    // there. A page deleted elsewhere reads as null and is built again.
    if (m_page && next == m_showing)
        return;
    if (m_page) {
        // Hidden at once because the page stays in the layout until the event loop deletes it, and
        // a hidden widget takes no room there.
        m_page->hide();
        m_page->deleteLater();
    }
    m_showing = next;
    QWidget *page = nullptr;
    switch (next) {
    case Showing::lock:
        page = new LockScreen(m_scope, this);
        break;
    case Showing::openSession:
        page = new OpenSessionView(m_scope, this);
        break;
    case Showing::home:
        // The factory has to return a widget, since it is put in the layout and shown right below.
        page = m_makeHome ? m_makeHome(this) : plainHome(m_scope, this);
        break;
    }
    m_page = page;
    PressGuard::markAsScreen(page);
    layout()->addWidget(page);
    page->show();
}

} // namespace zarvo
