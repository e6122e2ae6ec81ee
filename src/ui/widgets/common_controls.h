#pragma once

#include "data/catalog_tables.h"

#include <QCoroTask>

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AuthService;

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

private:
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
    ArtBackground(const QString &assetPath, QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_assetPath;
    QImage m_picture;
    int m_tintedFor = -1;
    QImage m_tinted;
};

// Shows whether the back office answers: "Offline" only on the latest answer false, "Online" otherwise.
class OnlineChip : public QFrame {
public:
    explicit OnlineChip(QWidget *parent = nullptr);
    // The latest reachability answer; none before the first one or after a failure.
    void setOnline(std::optional<bool> online);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    std::optional<bool> m_online;
    AppIcon *m_icon;
    QLabel *m_text;
};

// The tables of one floor, scaled to fit, always laid out left to right.
class FloorPlanView : public QWidget {
public:
    using ColorOf = std::function<std::optional<QColor>(const RestaurantTable &)>;
    using LabelOf = std::function<std::optional<QString>(const RestaurantTable &)>;

    FloorPlanView(std::vector<RestaurantTable> tables, std::function<void(const RestaurantTable &)> onTap,
                  ColorOf colorOf = {}, LabelOf labelOf = {}, double textSize = 18, QWidget *parent = nullptr);

    // The plan's scale for a space of this size.
    double scaleFor(const QSize &space) const;
    // Where a table's tile lies for a space of this size.
    QRectF tileRect(const RestaurantTable &table, const QSize &space) const;
    void setTables(std::vector<RestaurantTable> tables);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void place();

    std::vector<RestaurantTable> m_tables;
    std::function<void(const RestaurantTable &)> m_onTap;
    ColorOf m_colorOf;
    LabelOf m_labelOf;
    double m_textSize;
    std::vector<QWidget *> m_tiles;
};

// The on-screen number pad, always laid out left to right.
class NumPad : public QWidget {
public:
    NumPad(std::function<void(const QString &)> onKey, bool decimal = true, int keyWidth = 72,
           QWidget *parent = nullptr);

    // The entry text after pressing `key` on `current`.
    static QString apply(const QString &current, const QString &key, bool decimal = true, int maxLength = 10);
};

// Buttons of each kind, with their key as object name and their text as accessible name.
enum class ButtonKind { filled, tonal, outlined, text, danger };
QPushButton *makeButton(ButtonKind kind, const QString &key, const QString &text, QWidget *parent = nullptr);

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

// Asks whether to sign out of the back office; only on yes signs out. Gives whether it signed out; a failure
// of the sign-out reaches the caller. The dialog is window-modal and awaited without a nested event loop.
QDialog *makeLogoutDialog(QWidget *parent);
QCoro::Task<bool> confirmLogout(QWidget *parent, AuthService &auth);

} // namespace zarvo
