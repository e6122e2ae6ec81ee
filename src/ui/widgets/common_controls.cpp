#include "ui/widgets/common_controls.h"

#include "core/odoo_color.h"
#include "l10n/app_localizations.h"
#include "sync/auth_service.h"
#include "ui/widgets/app_style.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

namespace zarvo {

namespace {

QString g_assetDir;

// The picture cache: one parsed vector picture per asset path, filled ahead of time by precacheIcons.
struct PictureCache {
    QMutex mutex;
    QHash<QString, QByteArray> svgs;
};

PictureCache &pictureCache()
{
    static PictureCache cache;
    return cache;
}

QString iconPath(AppIcons icon)
{
    return QDir(assetDir()).filePath(u"icons/"_qs + appIconName(icon) + u".svg"_qs);
}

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
    QSvgRenderer renderer(loadSvg(iconPath(icon)));
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void precacheIcons()
{
    QStringList paths;
    for (int i = 0; i <= static_cast<int>(AppIcons::user); ++i)
        paths << iconPath(static_cast<AppIcons>(i));
    // Not awaited: the pictures arrive in the cache while the first frame is built.
    (void)QtConcurrent::run([paths] {
        for (const QString &path : paths)
            loadSvg(path);
    });
}

AppIcon::AppIcon(AppIcons icon, int size, QWidget *parent) : QLabel(parent), m_size(size)
{
    setFixedSize(size, size);
    setIcon(icon);
}

void AppIcon::setIcon(AppIcons icon)
{
    setPixmap(appIconPixmap(icon, m_size, devicePixelRatioF()));
}

GlassCard::GlassCard(QWidget *child, std::optional<int> padding, QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    const int p = padding.value_or(0);
    layout->setContentsMargins(p, p, p, p);
    if (child)
        layout->addWidget(child);
}

void GlassCard::paintEvent(QPaintEvent *)
{
    const ColorScheme colors = themeOf(currentAppTheme()).colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors.surface;
    fill.setAlphaF(0.85f);
    QColor border = colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onSurface;
    border.setAlphaF(0.5f);
    QPainterPath shape;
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
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
}

ArtBackground::ArtBackground(const QString &assetPath, QWidget *child, QWidget *parent)
    : QWidget(parent), m_assetPath(assetPath),
      m_picture(QDir(assetDir()).filePath(assetPath.startsWith(u"assets/"_qs) ? assetPath.mid(7) : assetPath))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, Qt::AlignCenter);
}

void ArtBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const AppThemeChoice theme = currentAppTheme();
    const bool untinted = m_assetPath.endsWith(u"home_bg_dark.png"_qs);
    if (m_tintedFor != static_cast<int>(theme)) {
        const auto filter = untinted ? std::nullopt : artFilter(theme);
        m_tinted = filter ? applyColorMatrix(m_picture, *filter) : m_picture;
        m_tintedFor = static_cast<int>(theme);
    }
    // Cover: scale to fill, centred, cropping what the proportions leave over.
    const QSizeF scaled = QSizeF(m_tinted.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_tinted);
}

OnlineChip::OnlineChip(QWidget *parent) : QFrame(parent)
{
    setProperty("kind", u"chip"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    m_icon = new AppIcon(AppIcons::online, 22);
    m_text = new QLabel;
    row->addWidget(m_icon);
    row->addWidget(m_text);
    refresh();
}

void OnlineChip::setOnline(std::optional<bool> online)
{
    m_online = online;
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
    const bool offline = m_online == false;
    m_icon->setIcon(offline ? AppIcons::offline : AppIcons::online);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_text->setText(offline ? l10n.text(u"Offline"_qs, u"غير متصل"_qs) : l10n.text(u"Online"_qs, u"متصل"_qs));
}

namespace {

// One table of the plan: its colour, shape and texts; the tap goes to the plan's owner.
class TableTile : public QPushButton {
public:
    TableTile(const RestaurantTable &table, QColor color, std::optional<QString> label, double textSize,
              QWidget *parent)
        : QPushButton(parent), m_round(table.shape == u"round"_qs), m_color(color), m_label(std::move(label)),
          m_number(QString::number(table.tableNumber)), m_textSize(textSize)
    {
        setKey(this, u"table."_qs + m_number, m_number);
        const AppLocalizations &l10n = AppLocalizations::of(parent);
        setToolTip(QString::number(table.seats) + l10n.text(u" seats"_qs, u" مقاعد"_qs));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1); // the 2 px border lies inside the edge
        QPainterPath shape;
        if (m_round)
            shape.addEllipse(box);
        else
            shape.addRoundedRect(box, 8, 8);
        // Raised: a soft shadow under the tile.
        painter.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 50));
        painter.fillPath(shape, isDown() ? m_color.darker(115) : m_color);
        painter.setPen(QPen(QColor(30, 41, 59), 2));
        painter.drawPath(shape);

        // The number and the label, centred and shrunk to fit within a 4 px margin, never enlarged.
        QFont numberFont = font();
        numberFont.setPixelSize(qRound(m_textSize));
        numberFont.setWeight(QFont::ExtraBold);
        QFont labelFont = font();
        labelFont.setPixelSize(qRound(m_textSize * 0.6));
        labelFont.setWeight(QFont::Bold);
        const QFontMetricsF nm(numberFont), lm(labelFont);
        const double contentW = std::max(nm.horizontalAdvance(m_number), m_label ? lm.horizontalAdvance(*m_label) : 0);
        const double contentH = nm.height() + (m_label ? lm.height() : 0);
        const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
        const double shrink =
            std::min({1.0, inner.width() / std::max(contentW, 1.0), inner.height() / std::max(contentH, 1.0)});
        painter.translate(inner.center());
        painter.scale(shrink, shrink);
        painter.setPen(Qt::white);
        painter.setFont(numberFont);
        const QRectF numberBox(-contentW / 2, -contentH / 2, contentW, nm.height());
        painter.drawText(numberBox, Qt::AlignCenter, m_number);
        if (m_label) {
            painter.setFont(labelFont);
            painter.drawText(QRectF(-contentW / 2, numberBox.bottom(), contentW, lm.height()), Qt::AlignCenter,
                             *m_label);
        }
    }

    bool hitButton(const QPoint &pos) const override
    {
        if (!m_round)
            return QPushButton::hitButton(pos);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        return circle.contains(pos);
    }

private:
    bool m_round;
    QColor m_color;
    std::optional<QString> m_label;
    QString m_number;
    double m_textSize;
};

} // namespace

FloorPlanView::FloorPlanView(std::vector<RestaurantTable> tables, std::function<void(const RestaurantTable &)> onTap,
                             ColorOf colorOf, LabelOf labelOf, double textSize, QWidget *parent)
    : QWidget(parent), m_tables(std::move(tables)), m_onTap(std::move(onTap)), m_colorOf(std::move(colorOf)),
      m_labelOf(std::move(labelOf)), m_textSize(textSize)
{
    setLayoutDirection(Qt::LeftToRight);
    setMinimumSize(120, 80);
    rebuild();
}

void FloorPlanView::setTables(std::vector<RestaurantTable> tables)
{
    m_tables = std::move(tables);
    rebuild();
}

double FloorPlanView::scaleFor(const QSize &space) const
{
    double right = 1, bottom = 1;
    for (const RestaurantTable &t : m_tables) {
        right = std::max(right, t.positionH + t.width);
        bottom = std::max(bottom, t.positionV + t.height);
    }
    return std::min(space.width() / right, space.height() / bottom);
}

QRectF FloorPlanView::tileRect(const RestaurantTable &t, const QSize &space) const
{
    const double scale = scaleFor(space);
    return QRectF(t.positionH * scale, t.positionV * scale, t.width * scale, t.height * scale);
}

void FloorPlanView::rebuild()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const QColor primary = themeOf(currentAppTheme()).colors.primary;
    for (const RestaurantTable &table : m_tables) {
        std::optional<QColor> color = m_colorOf ? m_colorOf(table) : std::nullopt;
        if (!color)
            color = parseOdooColor(table.color);
        auto *tile = new TableTile(table, color.value_or(primary), m_labelOf ? m_labelOf(table) : std::nullopt,
                                   m_textSize, this);
        connect(tile, &QPushButton::clicked, this, [this, table] {
            if (m_onTap)
                m_onTap(table);
        });
        tile->show();
        m_tiles.push_back(tile);
    }
    place();
}

void FloorPlanView::place()
{
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(tileRect(m_tables[i], size()).toRect());
}

void FloorPlanView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

NumPad::NumPad(std::function<void(const QString &)> onKey, bool decimal, int keyWidth, QWidget *parent)
    : QWidget(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    const QStringList keys = {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs,
                              u"7"_qs, u"8"_qs, u"9"_qs, u"."_qs, u"0"_qs, u"⌫"_qs};
    const int keyHeight = qRound(keyWidth * 0.8);
    setFixedSize(3 * keyWidth + 16, 4 * keyHeight + 24);
    for (int i = 0; i < keys.size(); ++i) {
        const QRect cell((i % 3) * (keyWidth + 8), (i / 3) * (keyHeight + 8), keyWidth, keyHeight);
        if (keys[i] == u"."_qs && !decimal)
            continue; // an empty space of the same size
        auto *key = new QPushButton(keys[i], this);
        setKey(key, u"numpad."_qs + keys[i], keys[i] == u"⌫"_qs ? u"Backspace"_qs : keys[i]);
        key->setProperty("kind", u"numpad"_qs);
        key->setGeometry(cell);
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [onKey, text = keys[i]] { onKey(text); });
    }
}

QString NumPad::apply(const QString &current, const QString &key, bool decimal, int maxLength)
{
    if (key == u"⌫"_qs)
        return current.isEmpty() ? current : current.chopped(1);
    if (key == u"."_qs) {
        if (!decimal || current.contains(u'.'))
            return current;
        return current.isEmpty() ? u"0."_qs : current + u"."_qs;
    }
    const qsizetype point = current.indexOf(u'.');
    const bool roomForDecimal = point < 0 || current.size() - point - 1 < 2;
    if (current.size() >= maxLength || !roomForDecimal)
        return current;
    return current == u"0"_qs ? key : current + key;
}

QPushButton *makeButton(ButtonKind kind, const QString &key, const QString &text, QWidget *parent)
{
    static const char *const kinds[] = {"filled", "tonal", "outlined", "text", "danger"};
    auto *button = new QPushButton(text, parent);
    setKey(button, key, text);
    button->setProperty("kind", QString::fromLatin1(kinds[static_cast<int>(kind)]));
    button->setCursor(Qt::PointingHandCursor);
    if (kind == ButtonKind::filled)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

SnackBar::SnackBar(const QString &message, QWidget *parent) : QFrame(parent)
{
    setProperty("kind", u"snackBar"_qs);
    setObjectName(u"snackBar"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto *label = new QLabel(message);
    label->setWordWrap(true);
    row->addWidget(label);
    setAccessibleName(message);
}

SnackBar *SnackBar::show(QWidget *window, const QString &message, int milliseconds)
{
    auto *bar = new SnackBar(message, window);
    // Floating, 440 wide, 96 above the bottom edge and 16 from the sides at most.
    const AppTheme theme = themeOf(currentAppTheme());
    const int width = std::min(theme.snackBarWidth, window->width() - 32);
    bar->setFixedWidth(width);
    bar->adjustSize();
    bar->move((window->width() - width) / 2, window->height() - theme.snackBarBottomInset - bar->height());
    bar->QFrame::show();
    bar->raise();
    QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
    return bar;
}

QDialog *makeConfirmDialog(QWidget *parent, const QString &key, const QString &title, const QString &text,
                           const QString &confirmText, bool dangerous)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel(title);
    heading->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(heading);
    auto *body = new QLabel(text);
    body->setWordWrap(true);
    column->addWidget(body);
    const AppLocalizations &l10n = AppLocalizations::of(dialog);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = makeButton(ButtonKind::text, key + u".cancel"_qs, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
    auto *confirm = makeButton(dangerous ? ButtonKind::danger : ButtonKind::filled, key + u".confirm"_qs, confirmText);
    confirm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

bool askToConfirm(QWidget *parent, const QString &key, const QString &title, const QString &text,
                  const QString &confirmText, bool dangerous)
{
    return makeConfirmDialog(parent, key, title, text, confirmText, dangerous)->exec() == QDialog::Accepted;
}

QDialog *makeLogoutDialog(QWidget *parent)
{
    const AppLocalizations &l10n = AppLocalizations::of(parent);
    return makeConfirmDialog(
        parent, u"logout"_qs, l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs),
        l10n.text(u"Sign out of this server? Local data stays on this computer until the next sync."_qs,
                  u"تسجيل الخروج من هذا الخادم؟ تبقى البيانات المحلية على هذا الجهاز حتى المزامنة التالية."_qs),
        l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs));
}

QCoro::Task<bool> confirmLogout(QWidget *parent, AuthService &auth)
{
    QDialog *dialog = makeLogoutDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    auto finished = qCoro(dialog, &QDialog::finished);
    const int result = co_await finished;
    if (result != QDialog::Accepted)
        co_return false;
    auto logout = auth.logout();
    co_await logout;
    co_return true;
}

} // namespace zarvo
