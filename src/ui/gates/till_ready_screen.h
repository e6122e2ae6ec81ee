#pragma once

#include <QWidget>

class QLabel;

namespace zarvo {

// The till home for now: says that the till is set up and ready, with the configuration's name.
class TillReadyScreen : public QWidget {
    Q_OBJECT
public:
    explicit TillReadyScreen(QString configName, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_configName;
    QLabel *m_title;
    QLabel *m_detail;
};

} // namespace zarvo
