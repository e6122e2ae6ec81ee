#pragma once

#include <QPointer>
#include <QWidget>

namespace zarvo {

// Puts `next` in the place of the gate's current page. The old page is taken out of view at once with every
// dialog open on it and deleted on the next turn: the change may come from inside the old page's own work (a load
// that just completed).
void replaceGatePage(QWidget &gate, QPointer<QWidget> &current, QWidget *next);

} // namespace zarvo
