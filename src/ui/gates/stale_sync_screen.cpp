/*
 * Explains why selling is locked and runs a load to unlock it. The card is the home page of a
 * private navigator, and sync() pushes the loader on top of it and waits. This screen does not
 * lift the lock itself: it only turns its button on again, while the gate decides whether the
 * screen goes or gets another cause through setCause().
 */
#include "ui/gates/stale_sync_screen.h"

#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "ui/gates/cover_card.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/icon_text_button.h"
#include "ui/widgets/navigator.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

StaleSyncScreen::StaleSyncScreen(StaleCause cause, AppDatabase &database, LoaderFactory makeLoader, QWidget *parent)
    : QWidget(parent), m_cause(cause), m_database(database), m_makeLoader(std::move(makeLoader))
{
    setObjectName(QStringLiteral("stale_sync"));
    // The loader opens over this screen as a page of its own small navigator.
    m_navigator = new Navigator([this](QWidget *) {
        // Button and labels are created inside this builder, so the members stay null until the
        // navigator has called it.
        m_sync = makeIconTextButton(ButtonKind::filled, QStringLiteral("stale_sync.sync"), AppIcons::sync);
        // Amber, whatever the theme: the common buttons have no warning kind.
        m_sync->setStyleSheet(QStringLiteral("QPushButton { background: #F59E0B; color: #1F1300; }"
                                             " QPushButton:hover { background: #FBB13C; }"
                                             " QPushButton:disabled { background: rgba(245, 158, 11, 45%);"
                                             " color: rgba(31, 19, 0, 55%); }"));
        connect(m_sync, &QPushButton::clicked, this, [this] {
            QCoro::Task<> syncing = sync();
            (void)syncing;
        });
        const CoverCard card = makeCoverCard(AppIcons::sync, QStringLiteral("stale_sync.body"), m_sync, 440);
        m_title = card.title;
        m_body = card.body;
        return card.page;
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    // Uses the labels and the button without a check, so the navigator must have built its home
    // page by this point.
    retranslate();
}

void StaleSyncScreen::setCause(StaleCause cause)
{
    m_cause = cause;
    retranslate();
}

// Every cause other than rewind gets the sentence about the last sync being too long ago.
QString StaleSyncScreen::bodyText(const QWidget *context, StaleCause cause)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    if (cause == StaleCause::rewind)
        return l10n.text(QStringLiteral("The PC clock was moved back. Connect and sync to unlock the till."),
                         QStringLiteral("تم تغيير ساعة الجهاز إلى تاريخ سابق. وصّل وزامن لفتح الكاشير."));
    return l10n.text(QStringLiteral("It has been too long since this till last synced with your server. Connect and "
                                    "tap Sync to keep selling."),
                     QStringLiteral("مضى وقت طويل منذ آخر مزامنة مع الخادم. وصّل بالشبكة واضغط مزامنة لمواصلة البيع."));
}

QCoro::Task<> StaleSyncScreen::sync()
{
    if (m_syncing || !m_makeLoader)
        co_return;
    // The configuration is read afresh on each press. A failed read is logged and leaves this
    // empty, which ends the call below just like a missing profile does, with the button still on.
    std::optional<std::int64_t> configId;
    try {
        if (const std::optional<ServerProfile> profile = m_database.getProfile())
            configId = profile->configId;
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Stale sync: cannot read the server profile:" << failure.what();
    }
    if (!configId)
        co_return;
    // A completed load can make the gate remove this screen before the wait returns, so the
    // members are touched again only if it still exists.
    QPointer<StaleSyncScreen> self(this);
    m_syncing = true;
    m_sync->setEnabled(false);
    QCoro::Task<> loading = m_navigator->pushAndWait(m_makeLoader(*configId));
    co_await std::move(loading);
    if (!self)
        co_return;
    m_syncing = false;
    m_sync->setEnabled(true);
}

void StaleSyncScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_title->setText(l10n.text(QStringLiteral("Please sync this till"), QStringLiteral("يجب مزامنة الكاشير")));
    m_body->setText(bodyText(this, m_cause));
    const QString text = l10n.text(QStringLiteral("Sync now"), QStringLiteral("مزامنة الآن"));
    // The same dark brown as in the style sheet: 0x1F, 0x13, 0x00 is #1F1300, or 31, 19, 0. Change
    // both together.
    setIconButtonText(m_sync, text, QColor(0x1F, 0x13, 0x00));
}

void StaleSyncScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Such events can arrive during construction, before the card exists; a set title means that
    // the button is there too.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange) && m_title)
        retranslate();
}

} // namespace zarvo
