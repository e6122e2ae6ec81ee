#pragma once

#include <QLabel>

namespace zarvo {

// A label of one line that gives way to its neighbours: short of room, it is painted ending in "…", while its text
// (what it reads and what the screen reader is given) stays whole. It asks no more width than `shortest` ellipses,
// so a long name or note never pushes a row or a bar wider than its place.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(int shortest, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_shortest;
};

} // namespace zarvo
