#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

namespace zarvo {

class RowCursor;

// A scrolling column of rows of one height that makes widgets only for the rows in view (and a few around them),
// so a list of thousands of orders costs what a screenful costs, when it opens and at every change. Each row has
// a fingerprint (its identity and everything it shows): a row whose fingerprint is still in view keeps its
// widget, wherever it moved; any other is made again. Its rows take no focus: the list takes it as a whole, by Tab,
// and the keys move and act on a current row (`cursor()`, ui/widgets/row_cursor.h), kept by the row's key.
class LazyRowList : public QScrollArea {
public:
    using MakeRow = std::function<QWidget *(int index)>;
    using Fingerprint = std::function<QString(int index)>;
    // What the row shows, whatever it says of it now (an order's uuid).
    using Key = std::function<QString(int index)>;

    explicit LazyRowList(int rowHeight, QWidget *parent = nullptr);

    // Replaces the rows; widgets of rows in view whose fingerprint is unchanged stay. Without a key, a row is known
    // by its fingerprint.
    void setRows(int count, MakeRow make, Fingerprint fingerprint, Key key = {});
    int count() const { return m_count; }
    // The widgets made for the rows in view now, top to bottom.
    std::vector<QWidget *> rowsInView() const;
    RowCursor *cursor() const { return m_cursor; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QWidget *rowAt(int index) const;

    int m_rowHeight;
    int m_count = 0;
    MakeRow m_make;
    Fingerprint m_fingerprint;
    Key m_key;
    RowCursor *m_cursor = nullptr;
    QWidget *m_canvas;
    struct Realized {
        int index = 0;
        QWidget *widget = nullptr;
    };
    std::unordered_map<QString, Realized> m_realized;
};

} // namespace zarvo
