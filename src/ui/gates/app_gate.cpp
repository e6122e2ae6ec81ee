/*
 * Shows one page at a time: a spinner until the profile has a value, then the login or the till,
 * or the error text if the profile fails. rebuild() chooses the page at each change and showPage()
 * swaps it in.
 */
#include "ui/gates/app_gate.h"

#include "ui/gates/gate_page.h"
#include "ui/loader/busy_spinner.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace zarvo {

// A profile with a configId but no lastLoadAt isn't set up yet.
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
    // The profile may already have a value, for which no signal would come.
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
    // No value yet differs from an empty profile, which leads to the login.
    if (!m_profile.current())
        return;
    const Showing wanted = isSetUp(*m_profile.current()) ? Showing::till : Showing::login;
    // A change that leads to the same page keeps that page and its state.
    if (wanted == m_showing && m_page)
        return;
    showPage(wanted, wanted == Showing::till ? m_makeTill(this) : m_makeLogin(this));
}

void AppGate::showPage(Showing showing, QWidget *page)
{
    m_showing = showing;
    replaceGatePage(*this, m_page, page);
}

} // namespace zarvo
