#pragma once

#include <QWidget>

class QTimer;

namespace zarvo {

// A small turning arc in the text colour: the circular progress indicator of the start screens.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

} // namespace zarvo
