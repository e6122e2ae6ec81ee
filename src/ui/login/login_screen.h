#pragma once

#include "sync/auth_service.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zarvo {

class AppDatabase;
class BusySpinner;

// What the login screen works with.
struct LoginServices {
    AuthService &auth;
    AppDatabase &database;
    // Lets the user pick a setup file and gives its text, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickSetupFile;
    // Switches the interface between English and Arabic.
    std::function<void()> toggleLanguage;
    // The loader screen for a configuration, pushed as a new page of the navigator.
    std::function<QWidget *(std::int64_t configId)> makeLoader;
};

// The first screen of a till that is not set up: signs in with the server address, user name and password, or
// enrols with a setup file; makes sure a till configuration is chosen; then opens the loader screen. A sign-in
// to another server while records of the previous one wait for upload is refused; a manager can then confirm
// it, and those records are never uploaded.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(LoginServices services, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString errorText() const;

    QCoro::Task<> submit();
    QCoro::Task<> setUpWithFile();

    // Configurations in the order the choice lists them: restaurants first, otherwise the server's order.
    static std::vector<PosConfigInfo> choiceOrder(std::vector<PosConfigInfo> configs);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using Attempt = std::function<QCoro::Task<LoginResult>(SignInOptions)>;

    void retranslate();
    void setBusy(bool busy);
    void setError(const QString &text);
    bool checkFields();
    void fillFromProfile();
    void applyFormBackground();
    // Runs a sign-in; on "records_waiting" offers the manager's confirmation and runs it again with it.
    QCoro::Task<std::optional<LoginResult>> signIn(Attempt attempt);
    QCoro::Task<bool> confirmDroppingRecords(ApiException refusal);
    QCoro::Task<std::optional<PosConfigInfo>> chooseConfig(const std::vector<PosConfigInfo> &configs);
    QCoro::Task<> openLoader(std::int64_t configId);

    LoginServices m_services;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_filledFromProfile = false;
    QString m_error;

    QWidget *m_artPanel;
    QLabel *m_artTitle;
    QLabel *m_artTagline;
    QWidget *m_formPanel;
    QWidget *m_formBackground = nullptr;
    QWidget *m_formArea;
    QPushButton *m_language;
    QLabel *m_title;
    QLabel *m_intro;
    QLabel *m_urlLabel;
    QLabel *m_userLabel;
    QLabel *m_passwordLabel;
    QLineEdit *m_url;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QToolButton *m_eye = nullptr;
    QLabel *m_urlCheck;
    QLabel *m_userCheck;
    QLabel *m_passwordCheck;
    QFrame *m_errorBox;
    QLabel *m_errorLabel;
    QPushButton *m_submit;
    BusySpinner *m_submitSpinner;
    QLabel *m_or;
    QPushButton *m_setupFile;
    QLabel *m_hint;
};

} // namespace zarvo
