#pragma once

#include <QLayout>

#include <vector>

namespace zarvo {

// Items side by side from the start side (the right in Arabic), wrapping onto further rows when the width runs
// out. Hidden items take no room; an item wider than the row is narrowed to it. With `centreRows`, the items of a
// row are centred on the row's height, so a taller button does not leave the chips beside it up high.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int spacing, bool centreRows = false);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> m_items;
    int m_gap;
    bool m_centreRows;
};

} // namespace zarvo
