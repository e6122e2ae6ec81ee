#pragma once

#include "data/live.h"
#include "data/settings_tables.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarvo {

// Whether a server profile is ready for selling: a till configuration is chosen and a load has completed.
bool isSetUp(const std::optional<ServerProfile> &profile);

// The first route behind the splash: the login screen until the till is set up, then the till home. Follows the
// profile: a completed load brings the till, clearing the profile brings the login screen back. A screen stays
// while the choice stays the same.
class AppGate : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(QWidget *parent)>;
    enum class Showing { loading, failure, login, till };

    AppGate(const Live<std::optional<ServerProfile>> &profile, PageFactory makeLogin, PageFactory makeTill,
            QWidget *parent = nullptr);

    Showing showing() const { return m_showing; }
    QWidget *page() const { return m_page; }

private:
    void rebuild();
    void showPage(Showing showing, QWidget *page);

    const Live<std::optional<ServerProfile>> &m_profile;
    PageFactory m_makeLogin;
    PageFactory m_makeTill;
    Showing m_showing = Showing::loading;
    QPointer<QWidget> m_page;
};

} // namespace zarvo
