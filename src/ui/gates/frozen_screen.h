#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zarvo {

// Covers every screen while the back office holds the till paused: the back office's message (or a default
// sentence) and "Check again", which asks the back office for the current state at once. The gate takes the
// screen away when the pause ends; this screen never changes the pause itself.
class FrozenScreen : public QWidget {
    Q_OBJECT
public:
    // One control-channel round without waiting for news; its failures are ignored.
    using CheckNow = std::function<QCoro::Task<>()>;

    FrozenScreen(QString message, CheckNow checkNow, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    bool isChecking() const { return m_checking; }

    QCoro::Task<> check();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_message;
    CheckNow m_checkNow;
    bool m_checking = false;
    QLabel *m_title;
    QLabel *m_body;
    QPushButton *m_check;
};

} // namespace zarvo
