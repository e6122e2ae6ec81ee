#pragma once

#include "look/barcode_scanner.h"

#include <QWidget>

#include <memory>

namespace zarvo {

// Wraps a screen, adds nothing visible, and hands every scanned code to its callback while it exists, from the
// first time it is shown, whatever control has the focus (also while a dialog covers it).
class BarcodeListener : public QWidget {
    Q_OBJECT

public:
    BarcodeListener(std::function<void(const QString &)> onScan, QWidget *child,
                    std::function<DateTime()> clock = DateTime::nowUtc, QWidget *parent = nullptr);
    ~BarcodeListener() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void(const QString &)> m_onScan;
    std::function<DateTime()> m_clock;
    std::unique_ptr<BarcodeScanner> m_scanner;
};

} // namespace zarvo
