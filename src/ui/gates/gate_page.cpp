/*
 * Swaps a gate's page inside the gate's layout, which must already exist; a null next page leaves
 * the gate empty.
 */
#include "ui/gates/gate_page.h"

#include <QDialog>
#include <QLayout>

namespace zarvo {

void replaceGatePage(QWidget &gate, QPointer<QWidget> &current, QWidget *next)
{
    if (QWidget *old = current) {
        gate.layout()->removeWidget(old);
        old->hide();
        // Dialogs are windows of their own, so hiding their parent leaves them visible.
        for (QDialog *dialog : old->findChildren<QDialog *>())
            dialog->hide();
        old->deleteLater();
    }
    current = next;
    if (next) {
        gate.layout()->addWidget(next);
        next->show();
    }
}

} // namespace zarvo
