#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QAbstractScrollArea;
class QBoxLayout;
class QKeyEvent;
class QScrollArea;
class QWidget;

namespace zarvo {

// The keys that act on a list's current row, each through the row's button that stands for it.
enum class RowKey : unsigned {
    // Enter and Space: the row's main action (a row that is itself a button is its own).
    act = 1,
    // "+".
    more = 2,
    // "-".
    less = 4,
    // Delete.
    remove = 8,
};

// Marks a row's button as the one that the keys press when its row is the list's current one.
void bindRowKeys(QAbstractButton *button, std::initializer_list<RowKey> keys);

// The keyboard's way through a list whose rows take taps and never the focus (`keepRowOutOfFocus`): the list takes
// the focus as a whole, by Tab only (a tap never gives it the focus), and has a current row that it marks while it
// has the focus. The arrow keys (and Page Up, Page Down, Home, End) move the current row, scrolling it just into
// view: nothing but these keys scrolls the list to it. Enter and Space act on it, "+", "-" and Delete press its
// buttons that stand for them (`bindRowKeys`); a disabled button does nothing. The current row follows its item
// (by key) while the items change; when the item goes, the row that took its place is the current one.
class RowCursor : public QObject {
public:
    struct Rows {
        // How many items the list has.
        std::function<int()> count;
        // What the item is, wherever it stands.
        std::function<QString(int index)> key;
        // Where the item with the key stands now; -1 when it is gone. Without it the keys are searched.
        std::function<int(const QString &key)> indexOf;
        // The item's row when it is made; nothing is made or moved.
        std::function<QWidget *(int index)> row;
        // The item's row, made if need be and scrolled just into view.
        std::function<QWidget *(int index)> reveal;
        // The first item wholly in view (partly when none is whole); -1 when none is.
        std::function<int()> firstInView;
    };

    RowCursor(QAbstractScrollArea *list, Rows rows);
    ~RowCursor() override;

    // A list whose rows are the shown widgets of `column` (in `list`'s box) whose key starts with `prefix`, kept by
    // that key. The cursor follows the column's changes itself.
    static RowCursor *forColumn(QScrollArea *list, QBoxLayout *column, const QString &prefix);

    // The current item; none until the list first takes the focus.
    std::optional<int> current() const;
    // Its row, when it is made.
    QWidget *currentRow() const;
    // Makes the item current and scrolls its row just into view.
    void setCurrent(int index);
    // Presses the current row's button for the key; false when there is none or it is disabled.
    bool press(RowKey key);
    // The items changed (came, went, moved, their rows made or let go): the mark goes to the current item's row.
    // Cheap while the list has never had the focus.
    void itemsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the current item stands now (its key found again, else the place it had); -1 for none.
    int resolve();
    void placeMark();
    bool handleKey(QKeyEvent *event);

    QAbstractScrollArea *m_list;
    Rows m_rows;
    bool m_active = false;
    QString m_key;
    int m_index = -1;
    QPointer<QWidget> m_mark;
    QPointer<QWidget> m_marked;
};

} // namespace zarvo
