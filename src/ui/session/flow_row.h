#pragma once

#include <QLayout>

#include <vector>

namespace zarvo {

// Items side by side from the start side, wrapping onto further rows when the width runs out.
class FlowRow : public QLayout {
public:
    FlowRow(QWidget *parent, int spacing);
    ~FlowRow() override;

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
};

} // namespace zarvo
