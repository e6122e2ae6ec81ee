#pragma once

#include <QHash>
#include <QScrollArea>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QSpacerItem;
class QVBoxLayout;

namespace zarvo {

class RowCursor;

// A row of a list takes taps, never the keyboard focus: the row itself when it is a button, and every button in
// it. A button that held the focus would hand it on when it is disabled (a "+" at its most) or let go, to the next
// button in the focus chain, and the list would scroll to show that one, under the person's finger.
void keepRowOutOfFocus(QWidget *row);

// A scrolled list with a row per item, the rows kept by the item's key (a uuid) and made once the list is shown:
// those in sight first, so that the first frame has them, and the others a few in each turn of the event loop
// after that frame, nearest to the view first, while the screen answers. A row is made in the list's box, where it
// stays, and is styled once there. Its buttons take no keyboard focus (`keepRowOutOfFocus`): the list takes it as a
// whole, by Tab, and the keys move and act on a current row (`cursor()`, row_cursor.h).
//
// Until its row is made an item holds its place with a stand-in as high as the first row made of the item's shape
// (or the first row made at all), so the scroll range is the whole list's from the start and a drag of the scroll
// bar to the end reaches the last items: rows that come into sight are made before the frame that shows them.
// Making rows never moves what is in view; a view at the end of the list stays there. No row is made in a turn while
// a finger is down on the program: what its tap changes is shown first.
//
// The owner says which items there are (`setItems`), makes a row when asked (showing its item as it is then),
// brings the rows already made up to date itself (`row`), and lets go of a row that can no longer show its item
// (`letGo`). A row keeps no state of its own that the owner does not give it again.
class RowList : public QScrollArea {
public:
    struct Item {
        QString key;
        // Items of one shape take rows of one height, as far as the list can tell before their rows are made.
        int shape = 0;
    };
    // Makes the item's row, showing the item as it is now, in `box` (where the list puts it in any case).
    using MakeRow = std::function<QWidget *(const QString &key, QWidget *box)>;

    // `lowestRow`: no row is lower than this; the stand-ins take it until a first row has been made.
    RowList(int lowestRow, MakeRow make, QWidget *parent = nullptr);

    // A widget that stands above the rows (a notice of an empty list).
    void setLead(QWidget *lead);
    // Room between two rows.
    void setSpacing(int spacing);
    // The rows share the height the view has beyond them, rather than standing together at the top.
    void spreadRows();

    // The items in their order. The rows of items that went are let go (hidden at once, deleted on the next turn:
    // the press that changed the items may come from one of them); the rows kept move to their item's place; the
    // new items' rows are made when they come into sight, or after.
    void setItems(const std::vector<Item> &items);
    // The item's row; none while it is still to be made.
    QWidget *row(const QString &key) const;
    // Lets go of the item's row: it is made anew when it is needed.
    void letGo(const QString &key);
    // Makes the item's row at once if it is missing and scrolls the list just far enough for the whole row to show
    // (from its top when it is higher than the view). The rows around it that come into sight are made right after
    // the frame that shows it, ahead of the others: the row a person acted on shows without waiting for them.
    QWidget *reveal(const QString &key);
    // The keyboard's current row.
    RowCursor *cursor() const { return m_cursor; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QString key;
        int shape = 0;
        QWidget *row = nullptr;
        // Holds the item's place while its row is still to be made.
        QSpacerItem *stand = nullptr;
    };
    // Where the view stands: an item and its top's distance from the view's top, or the end of the list.
    struct Anchor {
        int entry = -1;
        int offset = 0;
        bool atEnd = false;
    };

    int standHeight(int shape) const;
    QRect placeOf(std::size_t entry) const;
    // The entries that the view shows, first and last (none: first > last).
    std::pair<int, int> inSight() const;
    Anchor anchor() const;
    void restore(const Anchor &anchor);
    // Lays the list out now and lets the scroll area take its new length.
    void layOut();
    // Makes the rows of the entries, in one layout pass, keeping the view where it stands.
    void make(const std::vector<std::size_t> &entries);
    // Makes the missing rows in sight, until none is missing.
    void fillSight();
    // Queues the next turn of filling (after the list's first frame).
    void queueTurn();
    void turn();

    MakeRow m_make;
    RowCursor *m_cursor = nullptr;
    int m_lowestRow;
    QWidget *m_box;
    QVBoxLayout *m_column;
    int m_first = 0;
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index;
    std::size_t m_standing = 0;
    // The height of the first row made of each shape, with the room before it, and of the first row made at all.
    std::map<int, int> m_heights;
    int m_firstHeight = 0;
    // Milliseconds a row took to make, on average, so that a turn makes as many as fit in it.
    double m_rowMs = 1.0;
    bool m_shown = false;
    bool m_painted = false;
    bool m_turnQueued = false;
    // While the list moves or lays itself out: a scroll then is its own, not the person's.
    bool m_arranging = false;
};

} // namespace zarvo
