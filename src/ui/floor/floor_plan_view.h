#pragma once

#include "data/catalog_tables.h"

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class FrameClock;

class FloorPlanView;

// One table of the plan: a raised tile in the table's colour with its number (and a label), round or with
// rounded corners. A change of its colour moves there over 200 ms; pressing it for 500 ms shows the seat tip
// (as hovering does) and is no tap.
class FloorPlanTile : public QPushButton {
    Q_OBJECT
    // The colour the tile is filled with once any change has run (tests read it by name).
    Q_PROPERTY(QColor fillColor READ targetColor)
public:
    static constexpr std::chrono::milliseconds colorDuration{200};
    static constexpr std::chrono::milliseconds longPressDuration{500};
    // How long the tip stays after a long press ends.
    static constexpr std::chrono::milliseconds tipAfterRelease{1500};

    FloorPlanTile(const RestaurantTable &table, std::optional<QColor> color, std::optional<QString> label,
                  double textSize, FloorPlanView *plan);

    const RestaurantTable &table() const { return m_table; }
    // The label under the number, or none.
    const std::optional<QString> &label() const { return m_label; }
    // The colour the tile moves to: its own, or the theme's primary colour in force.
    QColor targetColor() const;
    // The colour on screen now.
    QColor shownColor() const;
    // The seat count and " seats", in the active language.
    QString tip() const;
    // How the label is drawn at the tile's size: its font and its lines (wrapped, the last one elided).
    QFont labelFont() const { return textLayout().labelFont; }
    QStringList labelLines() const { return textLayout().lines; }

    // New data for the same table; a new colour is animated from the one on screen.
    void setData(const RestaurantTable &table, std::optional<QColor> color, std::optional<QString> label);
    // One frame of the plan's clock; false once the tile needs no more frames.
    bool onFrame(qint64 nowMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct TextLayout {
        QFont numberFont;
        QFont labelFont;
        // The number's scale, at most 1.
        double shrink = 1;
        QStringList lines;
    };
    TextLayout textLayout() const;
    void showTip(int milliseconds);

    FloorPlanView *m_plan;
    RestaurantTable m_table;
    std::optional<QColor> m_color;
    std::optional<QString> m_label;
    double m_textSize;
    // The colour change under way: from m_from, started at m_colorStartMs, m_progress of the way (eased).
    bool m_colorMoving = false;
    QColor m_from;
    qint64 m_colorStartMs = 0;
    double m_progress = 1;
    // The press under way: since m_pressStartMs; long once the tip showed.
    bool m_pressing = false;
    bool m_longPress = false;
    qint64 m_pressStartMs = 0;
};

// The tables of one floor, scaled to fit, always laid out left to right. Screens pass the tables again (or
// ask for a refresh) when what the callbacks answer changes; tiles of the same tables are kept, so their
// colours move instead of jumping.
class FloorPlanView : public QWidget {
public:
    using ColorOf = std::function<std::optional<QColor>(const RestaurantTable &)>;
    using LabelOf = std::function<std::optional<QString>(const RestaurantTable &)>;

    FloorPlanView(std::vector<RestaurantTable> tables, std::function<void(const RestaurantTable &)> onTap,
                  ColorOf colorOf = {}, LabelOf labelOf = {}, double textSize = 18, QWidget *parent = nullptr);
    ~FloorPlanView() override;

    // The plan's scale for a space of this size.
    double scaleFor(const QSize &space) const;
    // Where a table's tile lies for a space of this size.
    QRectF tileRect(const RestaurantTable &table, const QSize &space) const;
    void setTables(std::vector<RestaurantTable> tables);
    // Asks the colour and label callbacks again for every table.
    void refresh();
    // The tile of a table number, or null.
    FloorPlanTile *tile(std::int64_t tableNumber) const;

    // The clock of the colour changes and long presses; without one the plan runs its own while a tile needs it.
    void setFrameClock(FrameClock *clock);
    FrameClock &frameClock();
    // Delivers frames to `tile` until it has no more use for them.
    void wantFrames(FloorPlanTile *tile);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void onFrame();

    std::vector<RestaurantTable> m_tables;
    std::function<void(const RestaurantTable &)> m_onTap;
    ColorOf m_colorOf;
    LabelOf m_labelOf;
    double m_textSize;
    std::vector<FloorPlanTile *> m_tiles;
    QPointer<FrameClock> m_clock;
    bool m_ownClock = true;
    std::vector<QPointer<FloorPlanTile>> m_framed;
};

} // namespace zarvo
