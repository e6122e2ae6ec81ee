/*
 * Builds the icons, cards, number pad, buttons and confirmation dialogs that screens share. An
 * icon's enum value becomes a file path, the file's bytes come from a locked cache that a
 * background task can fill early, and each pixmap is rendered from them for the size, pixel ratio
 * and theme at hand. Painted surfaces read the theme when they draw, so a repaint is enough to
 * recolour them. The confirmation helpers all end in one dialog builder that takes its texts from
 * a callback, and the logout flow waits on such a dialog before it signs out and returns to the
 * first route.
 */
#include "ui/widgets/common_controls.h"
#include "ui/widgets/follow_language.h"

#include "l10n/app_localizations.h"
#include "sync/auth_service.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"

#include <QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace zarvo {

namespace {

// Empty until setAssetDir gives a folder; assetDir then falls back to data/assets beside the
// executable.
QString g_assetDir;

// The picture cache: one parsed vector picture per asset path, filled ahead of time by precacheIcons.
struct PictureCache {
    // Guards svgs, which the preloading thread and the drawing code both use.
    QMutex mutex;
    // The files' raw bytes by full path. They are parsed again for each pixmap, because the ring
    // colour in them depends on the theme.
    QHash<QString, QByteArray> svgs;
};

PictureCache &pictureCache()
{
    // Built on first use; C++ makes sure that happens once even if two threads arrive together.
    static PictureCache cache;
    return cache;
}

QString iconPath(AppIcons icon)
{
    return QDir(assetDir()).filePath(u"icons/"_qs + appIconName(icon) + u".svg"_qs);
}

// Gives the file's bytes, from the cache when they are there. The lock is not held while the disk
// is read, so one slow file does not hold up other lookups; two threads that miss the same path
// may both read it, and the later insert simply replaces the earlier. A file that cannot be opened
// is remembered as empty bytes and is not tried again.
QByteArray loadSvg(const QString &path)
{
    PictureCache &cache = pictureCache();
    {
        QMutexLocker lock(&cache.mutex);
        if (const auto it = cache.svgs.constFind(path); it != cache.svgs.constEnd())
            return *it;
    }
    QFile file(path);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QMutexLocker lock(&cache.mutex);
    cache.svgs.insert(path, data);
    return data;
}

void setKey(QWidget *widget, const QString &key, const QString &accessibleName)
{
    widget->setObjectName(key);
    widget->setAccessibleName(accessibleName);
}

} // namespace

QString appIconName(AppIcons icon)
{
    // Indexed by the enum's value, so the order here must match AppIcons exactly: value 0 is
    // "categories" and the last, user, is "user". A new icon needs its name at the same position.
    static const char *const names[] = {"categories", "check",   "chef",     "error",    "floors",     "image",
                                        "language",   "lock",    "logo",     "logout",   "offline",    "online",
                                        "payments",   "printer", "products", "register", "restaurant", "server",
                                        "settings",   "shop",    "sync",     "tables",   "taxes",      "user"};
    return QString::fromLatin1(names[static_cast<int>(icon)]);
}

void setAssetDir(const QString &dir)
{
    g_assetDir = dir;
}

QString assetDir()
{
    if (g_assetDir.isEmpty())
        return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/assets"_qs);
    return g_assetDir;
}

QPixmap appIconPixmap(AppIcons icon, int size, qreal devicePixelRatio)
{
    // A copy of the cached bytes: the replacement below changes this one alone, and the cache
    // keeps the original ring for light themes.
    QByteArray svg = loadSvg(iconPath(icon));
    // Each picture is a disc ringed in dark slate; on a dark theme the ring turns light, so the disc stands out.
    const ColorScheme &colors = appThemeInForce().colors;
    if (colors.dark) {
        static const QByteArray darkRing = QByteArrayLiteral("stroke=\"#1E293B\"");
        // Matches this exact spelling and recolours the first occurrence only; a picture without
        // it is drawn as it is.
        const qsizetype at = svg.indexOf(darkRing);
        if (at >= 0)
            svg.replace(at, darkRing.size(),
                        QByteArray("stroke=\"" + iconRing(colors).name().toUpper().toLatin1() + '"'));
    }
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // Bytes that do not parse, such as the empty ones of a missing file, leave the pixmap fully
    // transparent at the requested size.
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void precacheIcons()
{
    // The paths are worked out here, on the caller's thread, so the background task reads its own
    // copy and never touches the asset folder setting. The loop relies on user being the last
    // enumerator; an icon placed after it would be loaded at first use instead.
    QStringList paths;
    for (int i = 0; i <= static_cast<int>(AppIcons::user); ++i)
        paths << iconPath(static_cast<AppIcons>(i));
    // Not awaited: the pictures arrive in the cache while the first frame is built.
    (void)QtConcurrent::run([paths] {
        for (const QString &path : paths)
            loadSvg(path);
    });
}

AppIcon::AppIcon(AppIcons icon, int size, QWidget *parent) : QLabel(parent), m_icon(icon), m_size(size)
{
    setFixedSize(size, size);
    setIcon(icon);
}

void AppIcon::setIcon(AppIcons icon)
{
    m_icon = icon;
    setPixmap(appIconPixmap(icon, m_size, devicePixelRatioF()));
}

void AppIcon::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A new theme may ring the disc differently.
    if (event->type() == QEvent::PaletteChange)
        setPixmap(appIconPixmap(m_icon, m_size, devicePixelRatioF()));
}

GlassCard::GlassCard(QWidget *child, std::optional<int> padding, QWidget *parent) : QFrame(parent)
{
    // Keeps Qt from filling the background first, so the 85% opaque fill lets what lies behind
    // show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    const int p = padding.value_or(0);
    layout->setContentsMargins(p, p, p, p);
    if (child)
        layout->addWidget(child);
}

void GlassCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors.surface;
    fill.setAlphaF(0.85f);
    // A scheme without an outline colour gets its text colour, at the same half opacity.
    QColor border = colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onSurface;
    border.setAlphaF(0.5f);
    QPainterPath shape;
    // Inset by half a pixel, so the 1 px border runs through pixel centres and is not cut off at
    // the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

SectionTitle::SectionTitle(AppIcons icon, const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(icon, 34));
    m_title = new QLabel(title);
    m_title->setProperty("kind", u"sectionTitle"_qs);
    // The title takes all spare width, which pushes the trailing widget to the far end.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
}

// The path may be given with or without its leading "assets/" (7 characters): "assets/art/a.png"
// and "art/a.png" both load art/a.png from the asset folder. The picture is loaded once, here.
ArtBackground::ArtBackground(const QString &assetPath, QWidget *child, QWidget *parent)
    : QWidget(parent), m_assetPath(assetPath),
      m_picture(QDir(assetDir()).filePath(assetPath.startsWith(u"assets/"_qs) ? assetPath.mid(7) : assetPath))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, Qt::AlignCenter);
}

ArtBackground::ArtBackground(const QString &assetPath, QWidget *child, const ThemeChoiceNotifier &theme,
                             QWidget *parent)
    : ArtBackground(assetPath, child, parent)
{
    m_theme = &theme;
    // The repaint is all a change needs: paintEvent sees that the tinted copy belongs to another
    // theme and makes a new one. Without a notifier, the theme is looked up at whatever paint
    // comes next.
    connect(&theme, &LiveBase::changed, this, qOverload<>(&QWidget::update));
}

void ArtBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A picture that could not be loaded leaves a plain background in the window colour.
    if (m_picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const AppThemeChoice theme = m_theme ? m_theme->state() : currentAppTheme();
    const bool untinted = m_assetPath.endsWith(u"home_bg_dark.png"_qs);
    // The tinted copy is kept with the theme it was made for, so ordinary repaints and resizes do
    // not filter the whole picture again.
    if (m_tintedFor != static_cast<int>(theme)) {
        const auto filter = untinted ? std::nullopt : artFilter(theme);
        m_tinted = filter ? applyColorMatrix(m_picture, *filter) : m_picture;
        m_tintedFor = static_cast<int>(theme);
    }
    // Cover: scale to fill, centred, cropping what the proportions leave over.
    const QSizeF scaled = QSizeF(m_tinted.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 1600 by 900 picture in an 800 by 600 widget is scaled to about 1067 by 600 and starts at x
    // = -133, so some 133 pixels are cropped on either side.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_tinted);
}

OnlineChip::OnlineChip(const OnlineState &online, QWidget *parent) : QFrame(parent), m_online(&online)
{
    setProperty("kind", u"chip"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    m_icon = new AppIcon(AppIcons::online, 22);
    m_text = new QLabel;
    row->addWidget(m_icon);
    row->addWidget(m_text);
    connect(&online, &LiveBase::changed, this, &OnlineChip::refresh);
    refresh();
}

void OnlineChip::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void OnlineChip::refresh()
{
    // Only a state of false without an error counts as offline; while the state carries an error
    // the chip reads Online.
    m_offline = m_online && !m_online->hasError() && m_online->state() == false;
    m_icon->setIcon(m_offline ? AppIcons::offline : AppIcons::online);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_text->setText(m_offline ? l10n.text(u"Offline"_qs, u"غير متصل"_qs) : l10n.text(u"Online"_qs, u"متصل"_qs));
}

NumPad::NumPad(std::function<void(const QString &)> onKey, bool decimal, int keyWidth, QWidget *parent)
    : QWidget(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    const QStringList keys = {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs,
                              u"7"_qs, u"8"_qs, u"9"_qs, u"."_qs, u"0"_qs, u"⌫"_qs};
    const int keyHeight = qRound(keyWidth * 0.8);
    // Three columns with two gaps of 8, four rows with three. A key width of 80 gives a height of
    // 64 and a pad of 256 by 280.
    setFixedSize(3 * keyWidth + 16, 4 * keyHeight + 24);
    for (int i = 0; i < keys.size(); ++i) {
        // Keys fill the grid row by row: "0" has index 10, so column 1 and row 3, which puts it at
        // x = 88, y = 216 for 80 by 64 keys.
        const QRect cell((i % 3) * (keyWidth + 8), (i / 3) * (keyHeight + 8), keyWidth, keyHeight);
        if (keys[i] == u"."_qs && !decimal)
            continue; // an empty space of the same size
        auto *key = new QPushButton(keys[i], this);
        setKey(key, u"numpad."_qs + keys[i], keys[i] == u"⌫"_qs ? u"Backspace"_qs : keys[i]);
        key->setProperty("kind", u"numpad"_qs);
        key->setGeometry(cell);
        // A tap leaves the focus where it was, for instance in the field being filled.
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [onKey, text = keys[i]] { onKey(text); });
    }
}

// Works out the text after one key press and keeps nothing itself; the caller stores the result. A
// key that does not fit gives the text back unchanged.
QString NumPad::apply(const QString &current, const QString &key, bool decimal, int maxLength)
{
    if (key == u"⌫"_qs)
        return current.isEmpty() ? current : current.chopped(1);
    if (key == u"."_qs) {
        if (!decimal || current.contains(u'.'))
            return current;
        // A point typed first gets a zero before it, and a second point is refused above.
        return current.isEmpty() ? u"0."_qs : current + u"."_qs;
    }
    const qsizetype point = current.indexOf(u'.');
    // At most two decimals: "12.5" has one digit after the point and takes a 7, while "12.57" has
    // two (5 - 2 - 1) and refuses more.
    const bool roomForDecimal = point < 0 || current.size() - point - 1 < 2;
    if (current.size() >= maxLength || !roomForDecimal)
        return current;
    // A lone zero is replaced, so "0" then "5" gives "5" and not "05"; "0." is kept and extended.
    return current == u"0"_qs ? key : current + key;
}

namespace {

// A button whose icon stays beside its text in a right-to-left layout. The style sheet draws a styled button's
// label with the common style, which in a right-to-left window puts the icon at the centre and the text at the far
// (left) end; here the style draws the button without its label, then the text and the icon are placed as one
// centred block, the icon on the reading side.
class ReadingSideButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // Room for the block below: the common size holds the text and the icon 4 px apart; the block keeps them
    // further apart and gives the text a pixel on either side, so in either direction the whole text shows.
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(extraWidth(), 0); }
    // Both hints grow by 6 (8 - 4 + 2) when there is an icon and a text, otherwise by nothing.
    QSize minimumSizeHint() const override { return QPushButton::minimumSizeHint() + QSize(extraWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The cases the common drawing already handles: left to right, only an icon or only a
        // text, or a button with a menu.
        if (layoutDirection() != Qt::RightToLeft || icon().isNull() || text().isEmpty() || menu()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Two copies of the option are needed: the bare one draws the frame without a label, the
        // full one still measures the contents and supplies the text and icon.
        QStyleOptionButton bare = option;
        bare.text.clear();
        bare.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, bare);

        const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : hasFocus() ? QIcon::Active : QIcon::Normal;
        const QPixmap pixmap =
            option.icon.pixmap(option.iconSize, devicePixelRatio(), mode, isChecked() ? QIcon::On : QIcon::Off);
        const QSize iconSize = pixmap.deviceIndependentSize().toSize();
        const int textWidth = fontMetrics().horizontalAdvance(option.text) + kTextSlack;
        // With a 200 px box, a 20 px icon and a 90 px text the block is 20 + 8 + 92 = 120 wide and
        // starts 40 in. In a box too narrow for the block the text gives up room, and the icon
        // keeps its size.
        const int blockWidth = std::min(box.width(), iconSize.width() + kSpacing + textWidth);
        const int left = box.x() + (box.width() - blockWidth) / 2;
        QStyleOptionButton label = option;
        label.icon = QIcon();
        label.rect = QRect(left, box.y(), std::max(0, blockWidth - iconSize.width() - kSpacing), box.height());
        painter.drawControl(QStyle::CE_PushButtonLabel, label);
        // QRect's right() is the last pixel inside, hence the 1. In the example above the text
        // covers 40 to 132 and the icon 140 to 160, leaving 40 free on both sides.
        painter.drawPixmap(QRect(label.rect.right() + 1 + kSpacing, box.y() + (box.height() - iconSize.height()) / 2,
                                 iconSize.width(), iconSize.height()),
                           pixmap);
    }

private:
    // The gap between icon and text, and the room the text gets beyond its advance.
    static constexpr int kSpacing = 8;
    static constexpr int kTextSlack = 2;
    // What the common size (which keeps a gap of 4) lacks for that.
    int extraWidth() const { return icon().isNull() || text().isEmpty() ? 0 : kSpacing - 4 + kTextSlack; }
};

} // namespace

QFrame *dividerLine()
{
    // Made without a parent, so the caller must add it to a layout or own it.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setEnabled(false);
    return line;
}

QPushButton *makeButton(ButtonKind kind, const QString &key, const QString &text, QWidget *parent)
{
    // Indexed by ButtonKind's value, so the order must match the enum.
    static const char *const kinds[] = {"filled", "tonal", "outlined", "text", "danger"};
    auto *button = new ReadingSideButton(text, parent);
    setKey(button, key, text);
    button->setProperty("kind", QString::fromLatin1(kinds[static_cast<int>(kind)]));
    button->setCursor(Qt::PointingHandCursor);
    if (kind == ButtonKind::filled)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QDialog *makeConfirmDialog(QWidget *parent, const QString &key, const QString &title, const QString &text,
                           const QString &confirmText, bool dangerous)
{
    return makeConfirmDialog(
        parent, key,
        [title, text, confirmText](const AppLocalizations &) {
            // These texts are fixed and stay as given when the language changes. The cancel text
            // is left empty, so the other overload fills in its translated default.
            return ConfirmTexts{title, text, confirmText, {}};
        },
        dangerous);
}

QDialog *makeConfirmDialog(QWidget *parent, const QString &key,
                           std::function<ConfirmTexts(const AppLocalizations &)> texts, bool dangerous)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(key);
    // The dialog deletes itself when closed, so a pointer kept beyond that has to be a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel;
    heading->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(heading);
    auto *body = new QLabel;
    body->setWordWrap(true);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = makeButton(ButtonKind::text, key + u".cancel"_qs, QString());
    auto *confirm = makeButton(dangerous ? ButtonKind::danger : ButtonKind::filled, key + u".confirm"_qs, QString());
    // A filled button normally expands; here it keeps its own width, so the stretch can push both
    // buttons to the end.
    confirm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Heading, body and buttons are created empty and get their texts in this one callback, so the
    // whole dialog changes language together.
    followLanguage(
        dialog, [dialog, heading, body, cancel, confirm, texts = std::move(texts)](const AppLocalizations &l10n) {
            const ConfirmTexts shown = texts(l10n);
            dialog->setWindowTitle(shown.title);
            heading->setText(shown.title);
            body->setText(shown.text);
            setButtonText(cancel, shown.cancel.isEmpty() ? l10n.text(u"Cancel"_qs, u"إلغاء"_qs) : shown.cancel);
            setButtonText(confirm, shown.confirm);
        });
    return dialog;
}

bool askToConfirm(QWidget *parent, const QString &key, const QString &title, const QString &text,
                  const QString &confirmText, bool dangerous)
{
    // Blocks the caller in a nested event loop, so other events still run meanwhile. Qt deletes
    // the dialog as exec returns; only the result is left.
    return makeConfirmDialog(parent, key, title, text, confirmText, dangerous)->exec() == QDialog::Accepted;
}

QDialog *makeLogoutDialog(QWidget *parent)
{
    // The callback form lets an open dialog follow a language change. Its buttons are named
    // logout.cancel and logout.confirm.
    return makeConfirmDialog(parent, u"logout"_qs, [](const AppLocalizations &l10n) {
        return ConfirmTexts{
            l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs),
            l10n.text(u"Sign out of this server? Local data stays on this computer until the next sync."_qs,
                      u"تسجيل الخروج من هذا الخادم؟ تبقى البيانات المحلية على هذا الجهاز حتى المزامنة التالية."_qs),
            l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs),
            {}};
    });
}

// Gives true only after the sign-out has completed. The task holds auth by reference across both
// waits, so auth must live until the task ends.
QCoro::Task<bool> confirmLogout(QWidget *parent, AuthService &auth)
{
    // The screen and the dialog can both be destroyed while the task waits; these pointers turn
    // null then instead of dangling.
    QPointer<QWidget> screen(parent);
    QPointer<QDialog> dialog = makeLogoutDialog(parent);
    // A lock, or the screen going away, closes the dialog without an answer: that is a no.
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    if (dialog)
        dialog->deleteLater();
    // An empty answer is unequal to Accepted too, so closing without a choice takes the same way
    // out as Cancel.
    if (answer != QDialog::Accepted)
        co_return false;
    // A failure here reaches the caller, and the route stays as it is.
    QCoro::Task<> logout = auth.logout();
    co_await std::move(logout);
    // Back to the first route, where the start gate now shows the login screen.
    if (stillShown(screen)) {
        if (Navigator *navigator = Navigator::of(screen))
            navigator->popToFirst();
    }
    // Still true when the screen went away during the sign-out; only the navigation is skipped.
    co_return true;
}

QIcon appIconOf(AppIcons icon, int size)
{
    // No widget is at hand, so the application's ratio is used, the highest of its screens. The
    // icon is a fixed picture of the current theme and, unlike AppIcon, has to be made again after
    // a change.
    return QIcon(appIconPixmap(icon, size, qGuiApp->devicePixelRatio()));
}

void alignStart(QLabel *label)
{
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring the side a second time, which would put right-to-left
    // text on the left. The side is fixed at the time of the call, so a change of direction needs
    // another one.
    label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

QColor goodColor()
{
    // A lighter green on dark themes, a deeper one on light. It goes by the chosen theme, so it
    // switches as soon as a change starts and does not blend along.
    return themeInfo(currentAppTheme()).dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

} // namespace zarvo
