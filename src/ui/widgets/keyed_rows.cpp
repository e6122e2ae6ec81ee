#include "ui/widgets/keyed_rows.h"

#include "ui/widgets/row_list.h"

#include <QBoxLayout>
#include <QWidget>

#include <utility>

namespace zarvo {

KeyedRows::KeyedRows(QBoxLayout *column, int firstIndex) : m_column(column), m_first(firstIndex) {}

QWidget *KeyedRows::take(const QString &key)
{
    return m_rows.take(key);
}

void KeyedRows::place(const QString &key, QWidget *row)
{
    keepRowOutOfFocus(row);
    m_placed.insert(key, row);
    m_order.push_back(row);
}

void KeyedRows::letGo(QWidget *row)
{
    m_column->removeWidget(row);
    row->hide();
    row->deleteLater();
}

void KeyedRows::finish()
{
    for (QWidget *gone : std::as_const(m_rows))
        letGo(gone);
    m_rows = std::exchange(m_placed, {});
    const std::vector<QWidget *> order = std::exchange(m_order, {});
    std::vector<QWidget *> made;
    for (std::size_t at = 0; at < order.size(); ++at) {
        QWidget *row = order[at];
        const int index = m_first + int(at);
        if (QLayoutItem *item = m_column->itemAt(index); item && item->widget() == row)
            continue;
        if (m_column->indexOf(row) < 0)
            made.push_back(row);
        else
            m_column->removeWidget(row);
        m_column->insertWidget(index, row);
    }
    // The new rows are shown with the layout held, then laid out together: a row shown alone lays the whole list
    // out again, so a long list shown row by row would take time in the square of its length.
    m_column->setEnabled(false);
    for (QWidget *row : made)
        row->show();
    m_column->setEnabled(true);
    m_column->activate();
}

} // namespace zarvo
