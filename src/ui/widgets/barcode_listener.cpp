/*
 * Lays the wrapped widget out edge to edge and ties a scanner's lifetime to its own.
 */
#include "ui/widgets/barcode_listener.h"

#include <QVBoxLayout>

namespace zarvo {

BarcodeListener::BarcodeListener(std::function<void(const QString &)> onScan, QWidget *child,
                                 std::function<DateTime()> clock, QWidget *parent)
    : QWidget(parent), m_onScan(std::move(onScan)), m_clock(std::move(clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

BarcodeListener::~BarcodeListener() = default;

void BarcodeListener::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made on the first show only; hiding and showing again keeps the same scanner instead of
    // creating a second one.
    if (!m_scanner)
        m_scanner = std::make_unique<BarcodeScanner>(m_onScan, m_clock);
}

} // namespace zarvo
