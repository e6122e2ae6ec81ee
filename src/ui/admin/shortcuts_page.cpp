/*
 * Builds the settings card for keyboard shortcuts: an on/off switch, one row per action with its
 * current key, and a reset button. User input flows one way: each control starts a small coroutine
 * that writes to the shortcuts store, and none of them edits the displayed state itself. The
 * store's changed signal leads to refresh, which copies the stored settings into the switch, chips
 * and buttons. The constructor creates most controls without text, and retranslate fills them in,
 * both at the end of construction and on every language change. Button glyphs are painted pixmaps,
 * so a palette or style change redraws them.
 */
#include "ui/admin/shortcuts_page.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/key_capture_dialog.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

namespace {

QString shortcutsTitle(const AppLocalizations &l10n)
{
    return l10n.text(u"Keyboard shortcuts"_qs, u"اختصارات لوحة المفاتيح"_qs);
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("QFrame { border: none; background: %1; }").arg(appThemeInForce().colors.outlineVariant.name()));
    return line;
}

enum class Glyph { backspace, restart };

// Line icons the icon set has no picture for, in the colour a text button's label takes.
QIcon glyphIcon(Glyph glyph, const QColor &color, int size)
{
    // The pixmap has twice the logical size in each direction, and a device pixel ratio of 2 lets
    // the drawing below stay in logical units. For size 20 it holds 40 by 40 pixels, coordinates
    // run from 0 to 20 and the pen is 2 wide.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    if (glyph == Glyph::backspace) {
        QPainterPath outline;
        outline.moveTo(s * 0.08, s * 0.5);
        outline.lineTo(s * 0.32, s * 0.22);
        outline.lineTo(s * 0.9, s * 0.22);
        outline.lineTo(s * 0.9, s * 0.78);
        outline.lineTo(s * 0.32, s * 0.78);
        outline.closeSubpath();
        painter.drawPath(outline);
        painter.drawLine(QPointF(s * 0.46, s * 0.38), QPointF(s * 0.7, s * 0.62));
        painter.drawLine(QPointF(s * 0.7, s * 0.38), QPointF(s * 0.46, s * 0.62));
    } else {
        const QRectF circle(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 100 degrees and sweeps 290 to end at 30, which leaves a 70 degree gap at
        // the upper right. The arrow head sits at the 100 degree end, just left of the top.
        painter.drawArc(circle, 100 * 16, 290 * 16);
        // The arrow head at the arc's open end.
        QPainterPath head;
        head.moveTo(s * 0.36, s * 0.06);
        head.lineTo(s * 0.46, s * 0.2);
        head.lineTo(s * 0.3, s * 0.28);
        painter.drawPath(head);
    }
    return QIcon(pixmap);
}

// Besides setting the icon, this stores the glyph in a dynamic property, which is how
// repaintGlyphs later finds the button and knows what to draw. An icon set directly with setIcon
// would keep its old colour after a theme change.
void setGlyph(QPushButton *button, Glyph glyph, int size = 18)
{
    button->setProperty("glyph", static_cast<int>(glyph));
    button->setIcon(glyphIcon(glyph, appThemeInForce().accentText, size));
    button->setIconSize(QSize(size, size));
}

void repaintGlyphs(QWidget *root)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        const QVariant glyph = button->property("glyph");
        // Validity is tested rather than the number, because the first glyph has the value 0.
        // Buttons that never went through setGlyph return an invalid variant and keep their icon.
        if (glyph.isValid())
            button->setIcon(
                glyphIcon(static_cast<Glyph>(glyph.toInt()), appThemeInForce().accentText, button->iconSize().width()));
    }
}

} // namespace

SettingSwitch::SettingSwitch(const QString &key, const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    setAccessibleName(accessibleName);
    // Being checkable, the button flips its own state on a click before clicked is emitted, so
    // handlers receive the new value.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingSwitch::sizeHint() const
{
    return {52, 32};
}

void SettingSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = appThemeInForce().colors;
    // With the 52 by 32 size hint the track spans 1 to 51 across and is 30 high, giving a radius
    // of 15. The inset leaves room for the focus ring, whose 2 wide pen is centred on this outline
    // and would otherwise be clipped.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor trackColor = isChecked() ? c.primary : c.surfaceContainerHigh;
    QColor thumbColor = isChecked() ? c.onPrimary : c.outline;
    QColor border = isChecked() ? c.primary : c.outline;
    if (!isEnabled()) {
        trackColor.setAlphaF(0.38);
        thumbColor.setAlphaF(0.5);
        border.setAlphaF(0.3);
    }
    painter.setPen(QPen(border, 2));
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    // The thumb stands at the end side while on: the right in English, the left in Arabic.
    const bool atRight = isChecked() != (layoutDirection() == Qt::RightToLeft);
    // The thumb grows when on: a 30 high track gives a diameter of 20 on and 14 off. Its centre
    // lies one radius from the end, at x 36 on the right or 16 on the left.
    const qreal thumb = isChecked() ? track.height() - 10 : track.height() - 16;
    const qreal centreX = atRight ? track.right() - radius : track.left() + radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumbColor);
    painter.drawEllipse(QPointF(centreX, track.center().y()), thumb / 2, thumb / 2);
    if (hasFocus()) {
        QColor ring = c.primary;
        ring.setAlphaF(0.35);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, radius, radius);
    }
}

ShortcutsPage::ShortcutsPage(AppScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(u"shortcuts"_qs);
    m_intro = new QLabel;
    m_intro->setObjectName(u"shortcuts.intro"_qs);
    m_intro->setWordWrap(true);

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *switchRow = new QHBoxLayout;
    m_switchTitle = new QLabel;
    QFont bold = m_switchTitle->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_switchTitle->setFont(bold);
    switchRow->addWidget(m_switchTitle, 1);
    m_switch = new SettingSwitch(u"shortcuts.enabled"_qs, QString());
    switchRow->addWidget(m_switch);
    column->addLayout(switchRow);
    // The handler listens to clicked, not toggled, because refresh calls setChecked: that emits
    // toggled but not clicked, so showing a stored value never writes it back.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        // The coroutine lambda captures nothing and takes its values as parameters, which are kept
        // in the coroutine frame. Captures would live in the temporary lambda object and could be
        // gone if the body ran later. The same form is used for removing and resetting.
        startAction(this, [](AppScope &scope, bool enabled) -> QCoro::Task<> {
            scope.shortcuts().setEnabled(enabled);
            co_return;
        }(m_scope, on));
    });
    column->addWidget(divider());

    for (ShortcutAction action : allShortcutActions()) {
        const QString key = u"shortcut."_qs + shortcutActionName(action);
        // Row holds plain pointers to widgets that belong to the Qt parent tree, so the copy
        // stored in m_rows refers to the same widgets and does not own them.
        Row row;
        row.row = new QWidget;
        row.row->setObjectName(key);
        auto *line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        row.label = new QLabel;
        row.label->setObjectName(key + u".label"_qs);
        QFont labelFont = row.label->font();
        labelFont.setPixelSize(15);
        row.label->setFont(labelFont);
        line->addWidget(row.label, 1);
        row.chip = new QLabel;
        row.chip->setObjectName(key + u".key"_qs);
        row.chip->setProperty("kind", u"chip"_qs);
        row.chip->setAlignment(Qt::AlignCenter);
        row.chip->setMinimumWidth(72);
        row.chip->setContentsMargins(10, 0, 10, 0);
        row.chip->setFixedHeight(32);
        // Key names read left to right in Arabic too ("Ctrl+R").
        row.chip->setLayoutDirection(Qt::LeftToRight);
        QFont chipFont = row.chip->font();
        chipFont.setBold(true);
        row.chip->setFont(chipFont);
        line->addWidget(row.chip);
        row.change = makeButton(ButtonKind::text, key + u".change"_qs, QString());
        line->addWidget(row.change);
        row.remove = makeButton(ButtonKind::text, key + u".remove"_qs, QString());
        row.remove->setStyleSheet(QStringLiteral("QPushButton { padding: 8px; min-height: 0; }"));
        row.remove->setFixedSize(40, 40);
        setGlyph(row.remove, Glyph::backspace, 20);
        line->addWidget(row.remove);
        connect(row.change, &QPushButton::clicked, this, [this, action] { startAction(this, change(action)); });
        connect(row.remove, &QPushButton::clicked, this, [this, action] {
            startAction(this, [](AppScope &scope, ShortcutAction unbound) -> QCoro::Task<> {
                // An empty optional leaves the action without a key, whereas change passes a
                // captured combination to the same call.
                scope.shortcuts().assign(unbound, std::nullopt);
                co_return;
            }(m_scope, action));
        });
        column->addWidget(row.row);
        m_rows.emplace(action, row);
    }
    column->addWidget(divider());

    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    m_reset = makeButton(ButtonKind::outlined, u"shortcuts.reset"_qs, QString());
    setGlyph(m_reset, Glyph::restart);
    resetRow->addWidget(m_reset);
    column->addLayout(resetRow);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        startAction(this, [](AppScope &scope) -> QCoro::Task<> {
            scope.shortcuts().resetAll();
            co_return;
        }(m_scope));
    });

    auto *card = new GlassCard(inner, 20);
    card->setObjectName(u"shortcuts.card"_qs);
    auto *spaced = new QWidget;
    auto *spacedColumn = new QVBoxLayout(spaced);
    spacedColumn->setContentsMargins(0, 14, 0, 0);
    spacedColumn->addWidget(card);

    m_page = new AdminPage(AppIcons::settings, QString(), {m_intro, spaced});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    connect(&m_scope.shortcuts(), &LiveBase::changed, this, &ShortcutsPage::refresh);
    // This has to come after everything is built, since it goes through m_page, m_rows and
    // m_reset, and its closing refresh gives the controls their first state.
    retranslate();
}

QCoro::Task<> ShortcutsPage::change(ShortcutAction action)
{
    // One dialog at a time, however fast "Change" is pressed.
    if (m_capturing)
        co_return;
    m_capturing = true;
    // The page can be destroyed while the dialog is open, and the coroutine would then resume with
    // a dangling this. The guarded pointer turns null in that case and is checked before any
    // member is touched.
    QPointer<ShortcutsPage> self(this);
    QCoro::Task<std::optional<KeyCombo>> asking = KeyCaptureDialog::ask(this, action);
    const std::optional<KeyCombo> combo = co_await std::move(asking);
    if (!self)
        co_return;
    // Cleared before the result is examined, so a cancelled dialog also allows the next press of
    // "Change" to open one.
    m_capturing = false;
    if (!combo || !stillShown(self))
        co_return;
    m_scope.shortcuts().assign(action, *combo);
}

void ShortcutsPage::refresh()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const ShortcutSettings &settings = m_scope.shortcuts().state();
    // A click has already flipped the switch on screen; this sets it to what the store holds.
    m_switch->setChecked(settings.enabled);
    for (auto &[action, row] : m_rows) {
        const std::optional<KeyCombo> combo = settings.of(action);
        row.chip->setText(combo ? combo->label() : l10n.text(u"None"_qs, u"بدون"_qs));
        row.chip->setAccessibleName(row.chip->text());
        // The row is shown disabled while shortcuts are off; "Remove" also needs a combination to remove.
        row.row->setEnabled(settings.enabled);
        row.change->setEnabled(settings.enabled);
        // For example, with shortcuts on and no key assigned, "Change" is enabled and "Remove" is
        // not; with shortcuts off both are disabled, and the assigned key still shows on the chip.
        row.remove->setEnabled(settings.enabled && combo.has_value());
    }
}

void ShortcutsPage::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(shortcutsTitle(l10n));
    m_intro->setText(l10n.text(u"Keys for the frequent actions on this till. Function keys work even while typing in "
                               "a field; other keys need Ctrl or Alt."_qs,
                               u"مفاتيح للإجراءات المتكررة على هذا الكاشير. مفاتيح F تعمل حتى أثناء الكتابة في حقل، "
                               "والمفاتيح الأخرى تحتاج Ctrl أو Alt."_qs));
    const QString enabledText = l10n.text(u"Use keyboard shortcuts"_qs, u"استخدام اختصارات لوحة المفاتيح"_qs);
    m_switchTitle->setText(enabledText);
    m_switch->setAccessibleName(enabledText);
    const QString changeText = l10n.text(u"Change"_qs, u"تغيير"_qs);
    const QString removeText = l10n.text(u"Remove"_qs, u"إزالة"_qs);
    for (auto &[action, row] : m_rows) {
        row.label->setText(shortcutActionLabel(action, l10n));
        row.change->setText(changeText);
        row.change->setAccessibleName(changeText);
        row.remove->setToolTip(removeText);
        row.remove->setAccessibleName(removeText);
    }
    const QString resetText = l10n.text(u"Reset to defaults"_qs, u"استعادة الافتراضي"_qs);
    m_reset->setText(resetText);
    m_reset->setAccessibleName(resetText);
    // The chips are filled in by refresh, and their text for an unassigned action depends on the
    // language, so a language change has to pass through it too.
    refresh();
}

void ShortcutsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The glyph colour is fixed in the pixmap when it is painted, so the icons do not follow a new
    // theme until they are drawn again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        repaintGlyphs(this);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace zarvo
