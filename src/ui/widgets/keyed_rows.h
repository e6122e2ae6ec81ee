#pragma once

#include <QHash>
#include <QString>

#include <vector>

class QBoxLayout;
class QWidget;

namespace zarvo {

// The rows of a list that follows a watched list: one widget per item, known by the item's key (a uuid), kept for
// as long as the item stays, so that a change of one item costs the change of one row. The rows stand in a box
// layout from `firstIndex` on; what stands before and after them (a notice, a stretch) stays where it is.
//
// One pass over the items as they are now, in their order: `take` the row of each item (none for a new one), bring
// it up to date or make it, and `place` it; `finish` then lets go of the rows of the items that went, puts the rows
// in the items' order (only a row out of its place moves), shows the new ones and lays the list out at once, so that
// a row can be scrolled to right after. A row placed takes no keyboard focus, nor do its buttons
// (`keepRowOutOfFocus`): the keyboard reaches them through the list (`RowCursor::forColumn`). A list that can grow
// long, whose rows are made once it is shown, is a `RowList` (row_list.h).
class KeyedRows {
public:
    KeyedRows(QBoxLayout *column, int firstIndex);

    // The row of the item, taken out of the rows kept; null when it has none.
    QWidget *take(const QString &key);
    void place(const QString &key, QWidget *row);
    void finish();
    // Hides the row at once and deletes it on the next turn: the press that changed the items may come from it.
    void letGo(QWidget *row);

    // The row of the item after the last pass; null when it has none.
    QWidget *row(const QString &key) const { return m_rows.value(key); }

private:
    QBoxLayout *m_column;
    int m_first;
    QHash<QString, QWidget *> m_rows;
    QHash<QString, QWidget *> m_placed;
    std::vector<QWidget *> m_order;
};

} // namespace zarvo
