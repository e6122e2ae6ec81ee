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
