#pragma once

#include "data/catalog_tables.h"
#include "data/state_notifier.h"
#include "look/app_theme.h"

#include <QCoroTask>

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AppLocalizations;

class AuthService;
class FrameClock;

// The program's 24 pictures; each is "assets/icons/<name>.svg".
enum class AppIcons {
    categories,
    check,
    chef,
    error,
    floors,
    image,
    language,
    lock,
    logo,
    logout,
    offline,
    online,
    payments,
    printer,
    products,
    register_,
    restaurant,
    server,
    settings,
    shop,
    sync,
    tables,
    taxes,
    user
};

QString appIconName(AppIcons icon);
// The icon as a QIcon at `size` logical pixels, for the application's pixel ratio.
QIcon appIconOf(AppIcons icon, int size = 22);
// The asset folder the icons and pictures are read from; set once at start-up.
void setAssetDir(const QString &dir);
QString assetDir();
// The icon drawn at `size` logical pixels for `devicePixelRatio`, from the picture cache.
QPixmap appIconPixmap(AppIcons icon, int size, qreal devicePixelRatio = 1.0);
// Loads all 24 pictures into the cache in the background; returns at once. A cached picture is not loaded again.
void precacheIcons();

// One picture in a square of size × size.
class AppIcon : public QLabel {
public:
    AppIcon(AppIcons icon, int size, QWidget *parent = nullptr);
    void setIcon(AppIcons icon);

protected:
    void changeEvent(QEvent *event) override;

private:
    AppIcons m_icon;
    int m_size;
};

// The child on a translucent card with rounded corners.
class GlassCard : public QFrame {
public:
    explicit GlassCard(QWidget *child, std::optional<int> padding = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A heading: the icon at 34 px, the title in bold, and the trailing control at the end.
class SectionTitle : public QWidget {
public:
    SectionTitle(AppIcons icon, const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
};

// A picture covering the whole area behind the child, tinted with the theme's art filter (the dark home
// picture stays as it is).
class ArtBackground : public QWidget {
public:
    // Tinted for the theme in force (`currentAppTheme`).
    ArtBackground(const QString &assetPath, QWidget *child, QWidget *parent = nullptr);
    // Tinted for the stored choice (`AppScope::theme`), repainted as soon as it changes.
    ArtBackground(const QString &assetPath, QWidget *child, const ThemeChoiceNotifier &theme,
                  QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_assetPath;
    QPointer<const ThemeChoiceNotifier> m_theme;
    QImage m_picture;
    int m_tintedFor = -1;
    QImage m_tinted;
};

// Whether the back office answers, as the scope's online probe (`AppScope::online`) gives it: none before the
// first answer, then true or false, or a failure.
using OnlineState = StateNotifier<std::optional<bool>>;

// Shows whether the back office answers and follows every change of it: "Offline" only while the latest answer
// is false, "Online" otherwise (before the first answer and after a failure too).
class OnlineChip : public QFrame {
public:
    explicit OnlineChip(const OnlineState &online, QWidget *parent = nullptr);

    // Whether the chip shows "Offline".
    bool showsOffline() const { return m_offline; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QPointer<const OnlineState> m_online;
    bool m_offline = false;
    AppIcon *m_icon;
    QLabel *m_text;
};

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

// The on-screen number pad, always laid out left to right.
class NumPad : public QWidget {
public:
    NumPad(std::function<void(const QString &)> onKey, bool decimal = true, int keyWidth = 72,
           QWidget *parent = nullptr);

    // The entry text after pressing `key` on `current`.
    static QString apply(const QString &current, const QString &key, bool decimal = true, int maxLength = 10);
};

// Puts a label's text at the start of the reading direction in force (left in English, right in Arabic),
// vertically centred.
void alignStart(QLabel *label);
// The green of amounts that balance and of things done, in the theme in force.
QColor goodColor();
// A thin horizontal rule between rows, drawn in the theme's disabled colour.
QFrame *dividerLine();

// Buttons of each kind, with their key as object name and their text as accessible name.
enum class ButtonKind { filled, tonal, outlined, text, danger };
QPushButton *makeButton(ButtonKind kind, const QString &key, const QString &text, QWidget *parent = nullptr);

// Marks a figure or a control that messages must not cover (what is left to pay, a screen's main action): a message
// floating over its window stands clear of every such widget on screen (beside them at the foot, else above them), as
// it shows and whenever one of them shows, moves, grows or goes later (a screen that comes in under a message).
void keepClearOfMessages(QWidget *widget);
// Puts a floating message (a child of its window) at the window's foot, centred, `AppTheme::snackBarBottomInset`
// above the bottom edge; else at the foot's start or end corner, as wide as the room there (not below 280); else
// centred above what it would cover. `width` is the message's width from now on; 0 keeps the one it was placed with
// first (its width then).
void placeMessage(QWidget *message, int width = 0);

// A short message at the bottom of a window that leaves by itself (or by its action).
class SnackBar : public QFrame {
public:
    static SnackBar *show(QWidget *window, const QString &message, int milliseconds = 4000);
    SnackBar(const QString &message, QWidget *parent);
};

// A question with a cancelling and a confirming button; true when confirmed.
bool askToConfirm(QWidget *parent, const QString &key, const QString &title, const QString &text,
                  const QString &confirmText, bool dangerous = false);
// The dialog of `askToConfirm`, not yet shown (for tests and window-modal use).
QDialog *makeConfirmDialog(QWidget *parent, const QString &key, const QString &title, const QString &text,
                           const QString &confirmText, bool dangerous = false);
// The texts of a question in one language; an empty `cancel` is "Cancel".
struct ConfirmTexts {
    QString title;
    QString text;
    QString confirm;
    QString cancel;
};
// The same question with its texts in the language in force, asked again of `texts` after a change of language.
QDialog *makeConfirmDialog(QWidget *parent, const QString &key,
                           std::function<ConfirmTexts(const AppLocalizations &)> texts, bool dangerous = false);

// Asks whether to sign out of the back office; only on yes signs out and, while the asking screen is still shown,
// returns its navigator to the first route. Gives whether it signed out; a failure of the sign-out reaches the
// caller and leaves the route as it is. The dialog is window-modal and awaited without a nested event loop; a
// lock closing it counts as no.
QDialog *makeLogoutDialog(QWidget *parent);
QCoro::Task<bool> confirmLogout(QWidget *parent, AuthService &auth);

} // namespace zarvo
