#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

namespace zarvo {

// A scrolling column of rows of one height that makes widgets only for the rows in view (and a few around them),
// so a list of thousands of orders costs what a screenful costs, when it opens and at every change. Each row has
// a fingerprint (its identity and everything it shows): a row whose fingerprint is still in view keeps its
// widget, wherever it moved; any other is made again.
class LazyRowList : public QScrollArea {
public:
    using MakeRow = std::function<QWidget *(int index)>;
    using Fingerprint = std::function<QString(int index)>;

    explicit LazyRowList(int rowHeight, QWidget *parent = nullptr);

    // Replaces the rows; widgets of rows in view whose fingerprint is unchanged stay.
    void setRows(int count, MakeRow make, Fingerprint fingerprint);
    int count() const { return m_count; }
    // The widgets made for the rows in view now, top to bottom.
    std::vector<QWidget *> rowsInView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    int m_rowHeight;
    int m_count = 0;
    MakeRow m_make;
    Fingerprint m_fingerprint;
    QWidget *m_canvas;
    struct Realized {
        int index = 0;
        QWidget *widget = nullptr;
    };
    std::unordered_map<QString, Realized> m_realized;
};

} // namespace zarvo
