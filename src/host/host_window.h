#pragma once

#include <QMainWindow>

namespace zarvo {

// The program's one window: "Zarvo POS" at (10, 10), 1366 x 800 logical pixels.
class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);
};

} // namespace zarvo
