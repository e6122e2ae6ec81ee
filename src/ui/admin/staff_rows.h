#pragma once

#include "ui/widgets/common_controls.h"

#include "ui/widgets/bidi_text.h"
#include <QString>

class QLabel;
class QVBoxLayout;

namespace zarvo::staff_rows {

// Pieces the staff pages share: the explanatory text, a card holding a list column, one list row, a
// left-to-right island and the separator between the parts of a subtitle.
QLabel *intro(const QString &text);
// The card and its column; the caller fills the column.
GlassCard *listCard(const QString &key, QVBoxLayout *&column);
QLabel *emptyLine(const QString &key, const QString &text);
QLabel *subtitle(const QString &text);
QLabel *boldTitle(const QString &text);
inline QString separator()
{
    return QStringLiteral("  \u00B7  ");
}

} // namespace zarvo::staff_rows
