#include "ui/gates/app_gate.h"

#include "ui/loader/busy_spinner.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo {

bool isSetUp(const std::optional<ServerProfile> &profile)
{
    return profile && profile->configId && profile->lastLoadAt;
}

AppGate::AppGate(const Live<std::optional<ServerProfile>> &profile, PageFactory makeLogin, PageFactory makeTill,
                 QWidget *parent)
    : QWidget(parent), m_profile(profile), m_makeLogin(std::move(makeLogin)), m_makeTill(std::move(makeTill))
{
    setObjectName(QStringLiteral("app.gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_profile, &LiveBase::changed, this, &AppGate::rebuild);
    m_showing = Showing::loading;
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addWidget(new BusySpinner(40), 0, Qt::AlignCenter);
    showPage(Showing::loading, waiting);
    rebuild();
}

void AppGate::rebuild()
{
    if (m_profile.hasError()) {
        auto *page = new QWidget;
        auto *centre = new QVBoxLayout(page);
        auto *text = new QLabel(m_profile.errorText());
        text->setObjectName(QStringLiteral("app.gate.failure"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        centre->addWidget(text, 0, Qt::AlignCenter);
        showPage(Showing::failure, page);
        return;
    }
    if (!m_profile.current())
        return;
    const Showing wanted = isSetUp(*m_profile.current()) ? Showing::till : Showing::login;
    if (wanted == m_showing && m_page)
        return;
    showPage(wanted, wanted == Showing::till ? m_makeTill(this) : m_makeLogin(this));
}

void AppGate::showPage(Showing showing, QWidget *page)
{
    if (QWidget *old = m_page) {
        // Removed at once, deleted on the next turn: the change may come from inside the old page's own work.
        layout()->removeWidget(old);
        old->hide();
        for (QDialog *dialog : old->findChildren<QDialog *>())
            dialog->hide();
        old->deleteLater();
    }
    m_showing = showing;
    m_page = page;
    if (page) {
        layout()->addWidget(page);
        page->show();
    }
}

} // namespace zarvo
