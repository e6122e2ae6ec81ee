#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/settings_tables.h"
#include "look/app_theme.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AdminPage;
class AppLocalizations;
class AppScope;
class SettingSwitch;

// One of the five colour themes as a card: two dots in the theme's seed colour (the second paler) and its name
// in heavy type, on near black for a dark theme and on the seed at 18 % over white otherwise; the chosen card has
// a 4 px border in the seed colour and a check mark.
class ThemeCard : public QAbstractButton {
    Q_OBJECT

public:
    ThemeCard(AppThemeChoice choice, QWidget *parent = nullptr);
    AppThemeChoice choice() const { return m_choice; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppThemeChoice m_choice;
};

// The device and sync page of the admin panel: what this till is signed in with (server, configuration, user,
// device id, version, last load), a new master-data load, signing out, the colour theme, the click sound, the
// idle time before the till locks itself and, while no till employee is stored, the device PIN. Every control
// stores its change at once; only the PIN has a button of its own.
class DevicePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinPinLength = 4;
    // The lock pad takes at most this many digits, so a longer device PIN could never be typed.
    static constexpr int kMaxPinLength = 8;
    // The auto-lock choices in minutes, "Never" first.
    static const std::vector<int> &autoLockChoices();

    explicit DevicePage(AppScope &scope, QWidget *parent = nullptr);

    // The refusal of a device PIN as typed (trimmed first), or none when it can be stored.
    static std::optional<QString> pinError(const AppLocalizations &l10n, const QString &typed);
    // The "Last sync" time: the load's local date and time ("2026-03-02 10:00"), or "Never".
    static QString lastSyncText(const AppLocalizations &l10n, const std::optional<ServerProfile> &profile);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct InfoRow {
        QLabel *title;
        QLabel *value;
    };

    void refreshInfo();
    void refreshAppearance();
    void refreshSecurity();
    void retranslate();
    void syncMasterData();
    void setPin();
    void toggleSound(bool on);
    QCoro::Task<> signOut();

    AppScope &m_scope;
    LivePtr<std::optional<ServerProfile>> m_profile;
    LivePtr<std::vector<Employee>> m_tillEmployees;
    AdminPage *m_page;
    std::map<QString, InfoRow> m_info;
    QLabel *m_lastSync;
    QPushButton *m_sync;
    QPushButton *m_signOut;
    QPointer<QWidget> m_loader;
    bool m_signingOut = false;
    QLabel *m_appearanceTitle;
    std::vector<ThemeCard *> m_themes;
    QLabel *m_soundTitle;
    QLabel *m_soundHint;
    SettingSwitch *m_sound;
    QLabel *m_securityTitle;
    QLabel *m_autoLockTitle;
    std::map<int, QPushButton *> m_autoLock;
    QWidget *m_pinBlock;
    QLabel *m_pinTitle;
    QLineEdit *m_pin;
    QLabel *m_pinError;
    QPushButton *m_setPin;
    // The text last refused, so that its message follows the language.
    std::optional<QString> m_refusedPin;
};

} // namespace zarvo
