#pragma once

#include "ui/admin/floors_drafts.h"

#include <QAbstractButton>
#include <QFrame>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace zarvo {

// A small round swatch of one colour choice; the chosen one carries a white check mark.
class ColorSwatch : public QAbstractButton {
public:
    ColorSwatch(const QString &color, QWidget *parent = nullptr);
    const QString &color() const { return m_color; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_color;
    bool m_chosen = false;
};

// The selected table's properties: the number, guests, width and height steppers, the shape, the colour swatches
// and "Remove table". Edits go to the callbacks; the page shows their outcome with setTable.
class FloorsInspector : public QFrame {
public:
    struct Callbacks {
        std::function<void(TableStepper, bool plus)> step;
        std::function<void(const QString &)> shape;
        std::function<void(const QString &)> color;
        std::function<void()> remove;
    };

    explicit FloorsInspector(Callbacks callbacks, QWidget *parent = nullptr);

    void setTable(const TableDraft &table);
    void retranslate();

private:
    Callbacks m_callbacks;
    std::array<QLabel *, 4> m_captions{};
    std::array<QLabel *, 4> m_values{};
    QPushButton *m_square;
    QPushButton *m_round;
    std::vector<ColorSwatch *> m_swatches;
    QPushButton *m_remove;
};

} // namespace zarvo
