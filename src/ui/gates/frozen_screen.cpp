/*
 * Shows the pause message and lets the person ask for the current state. A click starts check(),
 * which awaits one round with the button off and turns it on again afterwards, whatever the
 * outcome. The result is not read here: the screen learns of a new message through setMessage(),
 * and all texts are written by retranslate().
 */
#include "ui/gates/frozen_screen.h"

#include "l10n/app_localizations.h"
#include "ui/gates/cover_card.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/icon_text_button.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

FrozenScreen::FrozenScreen(QString message, CheckNow checkNow, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_checkNow(std::move(checkNow))
{
    setObjectName(QStringLiteral("frozen"));
    m_check = makeIconTextButton(ButtonKind::filled, QStringLiteral("frozen.check"), AppIcons::sync);
    const CoverCard card = makeCoverCard(AppIcons::lock, QStringLiteral("frozen.message"), m_check, 420);
    m_title = card.title;
    m_body = card.body;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card.page);
    // Dropping the task does not stop the work: a QCoro task starts at once and runs on without
    // its handle.
    connect(m_check, &QPushButton::clicked, this, [this] {
        QCoro::Task<> checking = check();
        (void)checking;
    });
    retranslate();
}

void FrozenScreen::setMessage(const QString &message)
{
    m_message = message;
    retranslate();
}

QCoro::Task<> FrozenScreen::check()
{
    // A second call during a round ends here, so rounds started from this screen never overlap.
    if (m_checking || !m_checkNow)
        co_return;
    // The gate may delete this screen while the round is awaited. The guarded pointer turns null
    // then, and the members must not be touched after that.
    QPointer<FrozenScreen> self(this);
    m_checking = true;
    m_check->setEnabled(false);
    try {
        QCoro::Task<> round = m_checkNow();
        co_await std::move(round);
    } catch (const std::exception &failure) {
        // No connection, not enrolled or a server error: the screen stays as it is.
        qDebug().noquote() << "Channel error:" << failure.what();
    }
    if (!self)
        co_return;
    m_checking = false;
    m_check->setEnabled(true);
}

void FrozenScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_title->setText(l10n.text(QStringLiteral("This till is paused"), QStringLiteral("هذا الجهاز موقوف مؤقتًا")));
    // An empty message selects the default sentence, so the body is never blank.
    m_body->setText(!m_message.isEmpty()
                        ? m_message
                        : l10n.text(QStringLiteral("The manager paused it from the back office. It works again when "
                                                   "they resume it."),
                                    QStringLiteral("أوقفه المدير من لوحة التحكم الخلفية، ويعود للعمل عندما يستأنفه.")));
    const QString check = l10n.text(QStringLiteral("Check again"), QStringLiteral("تحقق مجددًا"));
    // The button's colour is taken from the theme at this moment, which is why a style change also
    // has to come through here.
    setIconButtonText(m_check, check, themeOf(currentAppTheme()).colors.onPrimary);
}

void FrozenScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange))
        retranslate();
}

} // namespace zarvo
