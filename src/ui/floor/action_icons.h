#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace zarvo {

// The small line pictures of the order actions, drawn in one colour.
enum class ActionIcon { addNote, swap, split, remove, minus, plus };

QPixmap actionPixmap(ActionIcon icon, const QColor &color, int size, qreal devicePixelRatio = 1.0);
QIcon actionIcon(ActionIcon icon, const QColor &color, int size = 22);

} // namespace zarvo
