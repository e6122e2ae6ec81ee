/*
 * Builds the admin panel's device page: server and device details, master data sync, sign-out,
 * theme and sound choices, auto-lock time and the device PIN. The constructor makes the widgets
 * without text and connects them; retranslate() then writes the texts and calls the three refresh
 * methods, which read the current state from the scope. Changes of the profile, theme, auto-lock
 * or employee list run the matching refresh again, and a language change runs retranslate(). User
 * actions write to the scope first and then redraw from it, so the controls show what is stored
 * rather than what was pressed.
 */
#include "ui/admin/device_page.h"

#include "base/app_info.h"
#include "base/sha1.h"
#include "domain/digits.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/cashier.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/shortcuts_page.h"
#include "ui/gates/pos_app.h"
#include "ui/loader/loader_screen.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/scan_routing.h"
#include "ui/widgets/screen_flow.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// Each key serves twice: as the index into m_info and as the end of the object names
// "device.info.<key>" and "device.<key>". A changed key changes the names by which the labels can
// be found.
const QString kServer = u"server"_qs;
const QString kPos = u"pos"_qs;
const QString kUser = u"user"_qs;
const QString kDevice = u"device"_qs;
const QString kVersion = u"version"_qs;

// Has no default branch, so a value outside the listed choices falls through to the empty string
// at the end.
QString themeName(const AppLocalizations &l10n, AppThemeChoice choice)
{
    switch (choice) {
    case AppThemeChoice::sunshine:
        return l10n.text(u"Sunshine"_qs, u"مشمس"_qs);
    case AppThemeChoice::ocean:
        return l10n.text(u"Ocean"_qs, u"محيط"_qs);
    case AppThemeChoice::mint:
        return l10n.text(u"Mint"_qs, u"نعناع"_qs);
    case AppThemeChoice::berry:
        return l10n.text(u"Berry"_qs, u"توت"_qs);
    case AppThemeChoice::midnight:
        return l10n.text(u"Midnight"_qs, u"منتصف الليل"_qs);
    }
    return {};
}

QString neverText(const AppLocalizations &l10n)
{
    return l10n.text(u"Never"_qs, u"أبدًا"_qs);
}

// Zero stands for no automatic lock and reads as "Never"; other values are put into the pattern,
// so 5 gives "5 min".
QString autoLockText(const AppLocalizations &l10n, int minutes)
{
    if (minutes == 0)
        return neverText(l10n);
    return l10n.text(u"%1 min"_qs, u"%1 دقيقة"_qs).arg(minutes);
}

// Children laid out side by side in reading order, wrapping onto further lines when the width runs out.
class WrapRow : public QWidget {
public:
    explicit WrapRow(int spacing, QWidget *parent = nullptr) : QWidget(parent), m_spacing(spacing)
    {
        // The height depends on the width because of the wrapping. The policy says so here, and
        // hasHeightForWidth() says the same to a layout that asks the widget itself.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The row becomes the child's parent and so its owner. There is no QLayout inside:
    // updateGeometry() tells the surrounding layout that the size hints changed, and place() sets
    // the positions when the row is resized.
    void add(QWidget *child)
    {
        child->setParent(this);
        m_children.push_back(child);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of place(): it measures the wrapped height for a width without moving a child, so
    // a layout may try several widths.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // Asks for one unwrapped line. Each child adds its width and a gap, and the gap after the
        // last is taken off: three cards of 150 with spacing 12 give 3 * 162 - 12 = 474. With no
        // children the result would be -12, hence the clamp to zero.
        int width = 0;
        for (QWidget *child : m_children)
            width += child->sizeHint().width() + m_spacing;
        return {std::max(0, width - m_spacing), heightForWidth(std::max(0, width - m_spacing))};
    }
    // At least as wide as its widest item and as tall as its tallest; the height it needs beyond one row comes from
    // heightForWidth at the width it is given, never from the narrowest width (which would stack every item and
    // leave the page scrolling far past its end).
    QSize minimumSizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QWidget *child : m_children) {
            width = std::max(width, child->sizeHint().width());
            height = std::max(height, child->sizeHint().height());
        }
        return {width, height};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // A flip between left-to-right and right-to-left leaves the size as it is, so no resize
        // event would come to mirror the children.
        if (event->type() == QEvent::LayoutDirectionChange)
            place(width(), true);
    }

private:
    // Walks the children once, filling lines from the start side, and returns the total height;
    // they are moved only when move is true. Sharing one walk keeps the measured height and the
    // real layout in step. With width 400, spacing 12 and three 150 x 96 cards, the third would
    // end at 324 + 150 = 474, so it wraps to y = 96 + 12 = 108 and the height is 204.
    int place(int width, bool move) const
    {
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = 0;
        int lineHeight = 0;
        for (QWidget *child : m_children) {
            const QSize size = child->sizeHint();
            // The test x > 0 keeps a child wider than the whole row on the line it starts, where
            // it overflows; without it, such a child at the start would first leave an empty line
            // above itself.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += lineHeight + m_spacing;
                lineHeight = 0;
            }
            // x counts from the start side, so right to left it is measured from the right edge:
            // in a width of 400 the first 150-wide child goes to 400 - 0 - 150 = 250.
            if (move)
                child->setGeometry(rightToLeft ? width - x - size.width() : x, y, size.width(), size.height());
            x += size.width() + m_spacing;
            lineHeight = std::max(lineHeight, size.height());
        }
        return y + lineHeight;
    }

    int m_spacing;
    std::vector<QWidget *> m_children;
};

// Style sheet rules that select on a dynamic property are not evaluated again when the property
// changes, so the button is unpolished and polished by hand. The early return spares that work for
// buttons whose kind stays the same, as most chips' does on a refresh.
void setKind(QPushButton *button, const QString &kind)
{
    if (button->property("kind").toString() == kind)
        return;
    button->setProperty("kind", kind);
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// Returns a label without a parent; the caller must put it into a layout, which gives it an owner.
QLabel *boldLabel(int pixelSize)
{
    auto *label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// A checkable button toggles itself on a click, so the checked state after a click is provisional
// until DevicePage::refreshAppearance() sets it from the stored theme. The size is fixed, which
// gives WrapRow equal cards to lay out.
ThemeCard::ThemeCard(AppThemeChoice choice, QWidget *parent) : QAbstractButton(parent), m_choice(choice)
{
    setObjectName(u"theme."_qs + themeChoiceName(choice));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ThemeCard::sizeHint() const
{
    return {150, 96};
}

// Draws the whole card by hand in the colours of the theme it offers, not of the active one, so
// each card previews its own theme.
void ThemeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeInfo &info = themeInfo(m_choice);
    const QColor seed = info.seed;
    const QColor white(Qt::white);
    const QColor background = info.dark ? QColor(0x16, 0x16, 0x1a) : lerpColor(white, seed, 0.18);
    const QColor nameColor = info.dark ? white : QColor(0x1c, 0x1b, 0x1f);
    const bool chosen = isChecked();
    const qreal borderWidth = chosen ? 4 : 1;
    // The pen is centred on the outline, so half its width would fall outside the widget. Moving
    // the box in by half, 2 pixels for the 4-pixel border of a chosen card, keeps the border
    // whole.
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    painter.setPen(QPen(chosen ? seed : QColor(0xd0, 0xd0, 0xd4), borderWidth));
    painter.setBrush(background);
    painter.drawRoundedRect(box, 16, 16);

    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const qreal inset = 16;
    const qreal dot = 18;
    // Turns a distance from the start side into a left edge. On the 150-wide card the first dot,
    // at 16 and 18 wide, stays at 16 left to right and lands at 150 - 16 - 18 = 116 right to left.
    const auto startX = [&](qreal x, qreal w) { return rightToLeft ? width() - x - w : x; };
    painter.setPen(Qt::NoPen);
    painter.setBrush(seed);
    painter.drawEllipse(QRectF(startX(inset, dot), inset, dot, dot));
    painter.setBrush(lerpColor(seed, white, 0.55));
    painter.drawEllipse(QRectF(startX(inset + dot + 6, dot), inset, dot, dot));

    if (chosen) {
        // The check mark at the end side, in the seed colour.
        const qreal size = 20;
        // The x passed in is 150 - 16 - 20 = 114, the end side when reading left to right;
        // mirrored it becomes 150 - 114 - 20 = 16, so the mark stays opposite the dots in both
        // directions.
        const QRectF mark(startX(width() - inset - size, size), inset - 1, size, size);
        painter.setPen(QPen(seed, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath check;
        // The points are fractions of the mark's box, so the tick scales with size.
        check.moveTo(mark.left() + size * 0.12, mark.top() + size * 0.55);
        check.lineTo(mark.left() + size * 0.4, mark.top() + size * 0.82);
        check.lineTo(mark.left() + size * 0.9, mark.top() + size * 0.2);
        painter.drawPath(check);
    }

    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(nameColor);
    const QRectF textBox(inset, height() - inset - 26, width() - 2 * inset, 26);
    // The side is already chosen from the reading direction; AlignAbsolute stops Qt from swapping
    // left and right a second time.
    painter.drawText(textBox, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                     text());
}

// The minutes offered, in chip order. The constructor makes one chip for each, and
// refreshSecurity() compares the stored value with them, so a stored value that is not in this
// list leaves every chip unchecked.
const std::vector<int> &DevicePage::autoLockChoices()
{
    static const std::vector<int> choices{0, 1, 2, 5, 10, 30};
    return choices;
}

// The scope is kept by reference and must outlive the page. Titles and button texts are passed as
// empty strings here on purpose: retranslate() at the end is the one place that writes them.
DevicePage::DevicePage(AppScope &scope, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_profile(scope.profile()), m_tillEmployees(scope.tillEmployees())
{
    setObjectName(u"device"_qs);

    // ---- Information ------------------------------------------------------------------------------------
    auto *infoInner = new QWidget;
    auto *infoGrid = new QGridLayout(infoInner);
    infoGrid->setContentsMargins(0, 0, 0, 0);
    infoGrid->setHorizontalSpacing(14);
    infoGrid->setVerticalSpacing(12);
    infoGrid->setColumnStretch(1, 1);
    // The order here is the order on the page. Every key must have a row, since refreshInfo() and
    // retranslate() look the labels up with at(), which throws on a missing key.
    const std::pair<QString, AppIcons> rows[] = {{kServer, AppIcons::server},
                                                 {kPos, AppIcons::register_},
                                                 {kUser, AppIcons::user},
                                                 {kDevice, AppIcons::settings},
                                                 {kVersion, AppIcons::logo}};
    int line = 0;
    for (const auto &[name, icon] : rows) {
        infoGrid->addWidget(new AppIcon(icon, 32), line, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        InfoRow row{boldLabel(14), new QLabel};
        row.title->setObjectName(u"device.info."_qs + name);
        row.value->setObjectName(u"device."_qs + name);
        // Lets the user select and copy values such as the server address or the device id.
        row.value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row.value->setCursor(Qt::IBeamCursor);
        row.value->setWordWrap(true);
        texts->addWidget(row.title);
        texts->addWidget(row.value);
        infoGrid->addLayout(texts, line, 1);
        m_info.emplace(name, row);
        ++line;
    }
    infoGrid->addWidget(new AppIcon(AppIcons::sync, 32), line, 0, Qt::AlignVCenter);
    m_lastSync = boldLabel(14);
    m_lastSync->setObjectName(u"device.lastSync"_qs);
    infoGrid->addWidget(m_lastSync, line, 1, Qt::AlignVCenter);
    auto *infoCard = new GlassCard(infoInner, 20);
    infoCard->setObjectName(u"device.info"_qs);

    // ---- Sync and sign-out ------------------------------------------------------------------------------
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 16, 0, 0);
    actionRow->setSpacing(12);
    m_sync = makeButton(ButtonKind::filled, u"device.sync"_qs, QString());
    m_sync->setIcon(QIcon(appIconPixmap(AppIcons::sync, 22, devicePixelRatioF())));
    m_signOut = makeButton(ButtonKind::outlined, u"device.signOut"_qs, QString());
    m_signOut->setIcon(QIcon(appIconPixmap(AppIcons::logout, 22, devicePixelRatioF())));
    // As high as the filled button beside it.
    m_signOut->setStyleSheet(u"QPushButton { min-height: %1px; }"_qs.arg(52 - 18));
    m_signOut->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    actionRow->addWidget(m_sync, 1);
    actionRow->addWidget(m_signOut, 1);
    connect(m_sync, &QPushButton::clicked, this, &DevicePage::syncMasterData);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        // The flag is a guard besides the disabled button, so a click that still arrives while
        // sign-out runs does not open a second question.
        if (m_signingOut)
            return;
        m_signingOut = true;
        m_signOut->setEnabled(false);
        // Signing out can outlast the page, so the hook holds a guarded pointer and does nothing
        // once the page has been destroyed.
        QPointer<DevicePage> self(this);
        ActionHooks hooks;
        hooks.finished = [self] {
            if (!self)
                return;
            self->m_signingOut = false;
            self->m_signOut->setEnabled(true);
        };
        startAction(this, signOut(), std::move(hooks));
    });

    // ---- Appearance -------------------------------------------------------------------------------------
    auto *appearance = new QWidget;
    auto *appearanceColumn = new QVBoxLayout(appearance);
    appearanceColumn->setContentsMargins(0, 24, 0, 0);
    appearanceColumn->setSpacing(12);
    auto *appearanceHead = new SectionTitle(AppIcons::logo, QString());
    m_appearanceTitle = appearanceHead->titleLabel();
    appearanceColumn->addWidget(appearanceHead);
    auto *themes = new WrapRow(12);
    themes->setObjectName(u"device.themes"_qs);
    for (AppThemeChoice choice : allThemeChoices()) {
        auto *card = new ThemeCard(choice);
        themes->add(card);
        m_themes.push_back(card);
        connect(card, &QAbstractButton::clicked, this, [this, choice] {
            // The lambda captures nothing and takes its values as parameters, because parameters
            // are kept in the coroutine's frame while captures would die with the temporary
            // lambda. Add new values as parameters too if the body ever suspends.
            startAction(this, [](AppScope &scope, AppThemeChoice chosen) -> QCoro::Task<> {
                scope.theme().set(chosen);
                co_return;
            }(m_scope, choice));
            // The click has already toggled the card. Reading the theme back unchecks the previous
            // card and checks the chosen one again when it was pressed a second time, a case where
            // the theme itself does not change.
            refreshAppearance();
        });
    }
    appearanceColumn->addWidget(themes);
    auto *soundInner = new QWidget;
    auto *soundRow = new QHBoxLayout(soundInner);
    soundRow->setContentsMargins(0, 0, 0, 0);
    soundRow->setSpacing(14);
    auto *soundTexts = new QVBoxLayout;
    soundTexts->setSpacing(2);
    m_soundTitle = boldLabel(15);
    m_soundHint = new QLabel;
    m_soundHint->setProperty("kind", u"hint"_qs);
    m_soundHint->setWordWrap(true);
    soundTexts->addWidget(m_soundTitle);
    soundTexts->addWidget(m_soundHint);
    soundRow->addLayout(soundTexts, 1);
    m_sound = new SettingSwitch(u"sound.onAdd"_qs, QString());
    soundRow->addWidget(m_sound, 0, Qt::AlignVCenter);
    // Connected to clicked, not toggled: refreshAppearance() calls setChecked(), which emits
    // toggled but not clicked, so showing the state never writes it back.
    connect(m_sound, &QAbstractButton::clicked, this, &DevicePage::toggleSound);
    appearanceColumn->addWidget(new GlassCard(soundInner, 16));

    // ---- Security ---------------------------------------------------------------------------------------
    auto *security = new QWidget;
    auto *securityColumn = new QVBoxLayout(security);
    securityColumn->setContentsMargins(0, 24, 0, 0);
    securityColumn->setSpacing(12);
    auto *securityHead = new SectionTitle(AppIcons::lock, QString());
    m_securityTitle = securityHead->titleLabel();
    securityColumn->addWidget(securityHead);
    auto *securityInner = new QWidget;
    auto *securityCard = new QVBoxLayout(securityInner);
    securityCard->setContentsMargins(0, 0, 0, 0);
    securityCard->setSpacing(10);
    m_autoLockTitle = boldLabel(15);
    securityCard->addWidget(m_autoLockTitle);
    auto *chips = new WrapRow(8);
    chips->setObjectName(u"device.autolock"_qs);
    for (int minutes : autoLockChoices()) {
        QPushButton *chip = makeButton(ButtonKind::outlined, u"autolock."_qs + QString::number(minutes), QString());
        chip->setCheckable(true);
        chips->add(chip);
        m_autoLock.emplace(minutes, chip);
        connect(chip, &QPushButton::clicked, this, [this, minutes] {
            // The same choice again stores the same value again.
            startAction(this, [](AppScope &scope, int chosen) -> QCoro::Task<> {
                scope.autoLock().set(chosen);
                co_return;
            }(m_scope, minutes));
            // As with the theme cards, the click toggled only this chip; the refresh settles the
            // whole group, including a press on the chip that was already chosen.
            refreshSecurity();
        });
    }
    securityCard->addWidget(chips);

    // The title, field, error and button share one parent so that refreshSecurity() can show or
    // hide them together.
    m_pinBlock = new QWidget;
    m_pinBlock->setObjectName(u"security.pinBlock"_qs);
    auto *pinColumn = new QVBoxLayout(m_pinBlock);
    pinColumn->setContentsMargins(0, 12, 0, 0);
    pinColumn->setSpacing(8);
    m_pinTitle = boldLabel(15);
    pinColumn->addWidget(m_pinTitle);
    auto *pinRow = new QHBoxLayout;
    pinRow->setSpacing(12);
    auto *pinField = new QVBoxLayout;
    pinField->setSpacing(4);
    m_pin = new QLineEdit;
    m_pin->setObjectName(u"security.pin"_qs);
    m_pin->setFixedWidth(200);
    m_pin->setEchoMode(QLineEdit::Password);
    keepScansOut(m_pin);
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The PIN reads left to right in Arabic too.
    m_pin->setLayoutDirection(Qt::LeftToRight);
    // In the selector, 2 is the numeric value of QLineEdit::Password, and 8226 is the code point
    // of the round bullet, U+2022. The rule stops matching if the echo mode changes.
    m_pin->setStyleSheet(u"QLineEdit[echoMode=\"2\"] { lineedit-password-character: 8226; }"_qs);
    pinField->addWidget(m_pin);
    m_pinError = new QLabel;
    m_pinError->setObjectName(u"security.pinError"_qs);
    m_pinError->setProperty("kind", u"error"_qs);
    m_pinError->hide();
    pinField->addWidget(m_pinError);
    pinRow->addLayout(pinField);
    m_setPin = makeButton(ButtonKind::filled, u"security.setPin"_qs, QString());
    m_setPin->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_setPin->setMinimumHeight(52);
    pinRow->addWidget(m_setPin, 0, Qt::AlignTop);
    pinRow->addStretch(1);
    pinColumn->addLayout(pinRow);
    securityCard->addWidget(m_pinBlock);
    connect(m_setPin, &QPushButton::clicked, this, &DevicePage::setPin);
    connect(m_pin, &QLineEdit::returnPressed, this, &DevicePage::setPin);
    auto *securityFrame = new GlassCard(securityInner, 20);
    securityFrame->setObjectName(u"security.card"_qs);
    securityColumn->addWidget(securityFrame);

    auto *online = new OnlineChip(m_scope.online());
    m_page = new AdminPage(AppIcons::settings, QString(), {infoCard, actions, appearance, security}, online);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // The handlers take no value from the signal; they read the current state again, so they can
    // be called at any time and in any order once the widgets exist.
    connect(m_profile.get(), &LiveBase::changed, this, &DevicePage::refreshInfo);
    connect(&m_scope.theme(), &LiveBase::changed, this, &DevicePage::refreshAppearance);
    connect(&m_scope.autoLock(), &LiveBase::changed, this, &DevicePage::refreshSecurity);
    connect(m_tillEmployees.get(), &LiveBase::changed, this, &DevicePage::refreshSecurity);
    // Must stay last: it touches nearly every widget made above and gives the page its first texts
    // and values.
    retranslate();
}

// Returns the message to show, or nothing when the PIN is acceptable. Spaces around it are
// ignored. Empty input passes the digit test, as there is no character to fail it, and is then
// caught by the length. "12a4" gets the "At least 4 digits" message as well, because the digit
// test comes before the upper limit. setPin() must normalise the text in the same way before
// storing it.
std::optional<QString> DevicePage::pinError(const AppLocalizations &l10n, const QString &typed)
{
    const QString pin = westernDigits(typed.trimmed());
    // The digits the lock pad types: ASCII, or Arabic-Indic read as ASCII; other characters could never be typed.
    const bool digits = std::all_of(pin.begin(), pin.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    if (!digits || pin.size() < kMinPinLength)
        return l10n.text(u"At least 4 digits"_qs, u"4 أرقام على الأقل"_qs);
    if (pin.size() > kMaxPinLength)
        return l10n.text(u"4 to 8 digits"_qs, u"من 4 إلى 8 أرقام"_qs);
    return std::nullopt;
}

// Without a profile, or with one that has never been loaded, the answer is "Never". The time is
// converted to the computer's local zone, and in Arabic it goes through ltr() so that the date and
// hour keep their order inside the right-to-left sentence.
QString DevicePage::lastSyncText(const AppLocalizations &l10n, const std::optional<ServerProfile> &profile)
{
    if (!profile || !profile->lastLoadAt)
        return neverText(l10n);
    const QString time = profile->lastLoadAt->toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs);
    return l10n.isEnglish() ? time : ltr(time);
}

void DevicePage::refreshInfo()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    std::optional<ServerProfile> profile;
    // There are two levels of absence, a profile not yet known and one known not to exist. Both
    // end as an empty profile and are shown alike.
    if (m_profile->current())
        profile = *m_profile->current();
    QString deviceUid;
    QString version;
    if (profile) {
        // A failure to get the device id costs only that one row: the id stays empty, its label is
        // hidden, and the rest of the page is still filled.
        try {
            deviceUid = m_scope.authService().deviceUid();
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Device page: no device id:" << failure.what();
        }
        version = AppInfo::fullVersion();
    }
    // Values that start with Latin text still stand at the start side, under their titles.
    const Qt::Alignment alignment = Qt::AlignAbsolute | (l10n.isEnglish() ? Qt::AlignLeft : Qt::AlignRight);
    // Hides the label of an empty value while its title stays. The accessible name is copied from
    // the title, so the titles must be translated before this runs, as retranslate() does.
    const auto setValue = [this, alignment](const QString &name, const QString &value) {
        QLabel *label = m_info.at(name).value;
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setText(value);
        label->setAccessibleName(m_info.at(name).title->text());
        label->setVisible(!value.isEmpty());
    };
    const bool english = l10n.isEnglish();
    // In Arabic, Latin values such as the server address are wrapped by ltr() so that their
    // punctuation is not reordered; in English they need no wrapping.
    const auto island = [english](const QString &text) { return english ? text : ltr(text); };
    setValue(kServer, profile ? island(profile->baseUrl) : QString());
    setValue(kPos, profile ? profile->configName.value_or(QString()) : QString());
    setValue(kUser, profile ? profile->userName + u" ("_qs + profile->login + u')' : QString());
    setValue(kDevice, island(deviceUid));
    setValue(kVersion, island(version));
    m_lastSync->setText(l10n.text(u"Last sync: "_qs, u"آخر مزامنة: "_qs) + lastSyncText(l10n, profile));
    // The loader is started with the profile's configId, so without one there is nothing to sync.
    m_sync->setEnabled(profile && profile->configId.has_value());
}

// Sets every card from the stored theme, checked or not, which also corrects a card that toggled
// itself on a click.
void DevicePage::refreshAppearance()
{
    const AppThemeChoice chosen = m_scope.theme().state();
    for (ThemeCard *card : m_themes)
        card->setChecked(card->choice() == chosen);
    bool on = true;
    try {
        on = m_scope.clickSound().isEnabled();
    } catch (const std::exception &failure) {
        // Shown as on while the state is not known.
        qWarning().noquote() << "Device page: click sound setting:" << failure.what();
    }
    m_sound->setChecked(on);
}

void DevicePage::refreshSecurity()
{
    const int minutes = m_scope.autoLock().state();
    for (const auto &[value, chip] : m_autoLock) {
        chip->setChecked(value == minutes);
        // The checked state and the look are separate: the "tonal" kind makes the chosen chip
        // visible through the style sheet.
        setKind(chip, value == minutes ? u"tonal"_qs : u"outlined"_qs);
    }
    // The device PIN matters only while no employee can unlock the till; before the list is known it is offered.
    const std::optional<std::vector<Employee>> &employees = m_tillEmployees->current();
    m_pinBlock->setVisible(!employees || employees->empty());
}

// Writes every text for the active language and ends with the three refreshes, because they too
// produce text or alignment that depends on it. Runs from the constructor and again on each
// language change.
void DevicePage::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_page->sectionTitle()->titleLabel()->setText(l10n.text(u"Device & sync"_qs, u"الجهاز والمزامنة"_qs));
    m_info.at(kServer).title->setText(l10n.text(u"Server"_qs, u"الخادم"_qs));
    m_info.at(kPos).title->setText(l10n.text(u"Point of Sale"_qs, u"نقطة البيع"_qs));
    m_info.at(kUser).title->setText(l10n.text(u"User"_qs, u"المستخدم"_qs));
    m_info.at(kDevice).title->setText(l10n.text(u"This computer"_qs, u"هذا الجهاز"_qs));
    m_info.at(kVersion).title->setText(l10n.text(u"App version"_qs, u"إصدار التطبيق"_qs));
    const QString syncText = l10n.text(u"Sync master data"_qs, u"مزامنة البيانات الأساسية"_qs);
    m_sync->setText(syncText);
    m_sync->setAccessibleName(syncText);
    const QString signOutText = l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs);
    m_signOut->setText(signOutText);
    m_signOut->setAccessibleName(signOutText);
    m_appearanceTitle->setText(l10n.text(u"Appearance"_qs, u"المظهر"_qs));
    for (ThemeCard *card : m_themes) {
        card->setText(themeName(l10n, card->choice()));
        card->setAccessibleName(card->text());
    }
    m_soundTitle->setText(l10n.text(u"Click sound on adding items"_qs, u"صوت نقر عند إضافة الأصناف"_qs));
    m_sound->setAccessibleName(m_soundTitle->text());
    m_soundHint->setText(l10n.text(u"Plays a short tick when a product is added to the order."_qs,
                                   u"يُشغّل نقرة قصيرة عند إضافة منتج إلى الطلب."_qs));
    m_securityTitle->setText(l10n.text(u"Security"_qs, u"الأمان"_qs));
    m_autoLockTitle->setText(l10n.text(u"Lock after inactivity"_qs, u"القفل بعد عدم النشاط"_qs));
    for (const auto &[minutes, chip] : m_autoLock) {
        chip->setText(autoLockText(l10n, minutes));
        chip->setAccessibleName(chip->text());
    }
    m_pinTitle->setText(
        l10n.text(u"Device PIN (used when there are no employees)"_qs, u"الرمز السري للجهاز (عند عدم وجود موظفين)"_qs));
    m_pin->setAccessibleName(m_pinTitle->text());
    const QString setPinText = l10n.text(u"Set PIN"_qs, u"ضبط الرمز"_qs);
    m_setPin->setText(setPinText);
    m_setPin->setAccessibleName(setPinText);
    // Rebuilds a visible PIN error in the new language from the text that was refused, not from
    // the field, which may have been edited since.
    if (m_refusedPin)
        m_pinError->setText(pinError(l10n, *m_refusedPin).value_or(QString()));
    refreshInfo();
    refreshAppearance();
    refreshSecurity();
}

void DevicePage::syncMasterData()
{
    // The two branches have different types, so the result is a temporary copy whose life the
    // reference extends. It stays valid here even if the live profile changes meanwhile.
    const std::optional<ServerProfile> &profile = m_profile->current() ? *m_profile->current() : std::nullopt;
    if (!profile || !profile->configId)
        return;
    // Presses queued in one turn of the event loop start one load.
    if (m_loader)
        return;
    // Looked up before a loader is made, so that giving up here leaves no widget without an owner.
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        qWarning() << "Device page: no navigator to show the loader on";
        return;
    }
    // The root view makes the loader as its own sign-in does; outside it (a page shown on its own) a plain one.
    QWidget *loader = nullptr;
    // Climbs the parents until a PosApp has made a loader. If none is found, loader stays null and
    // the plain one below is used.
    for (QWidget *ancestor = parentWidget(); ancestor && !loader; ancestor = ancestor->parentWidget()) {
        if (auto *app = qobject_cast<PosApp *>(ancestor))
            loader = app->makeLoader(*profile->configId);
    }
    if (!loader) {
        // The callback captures the catalog's address and not the page, so it does not depend on
        // the page still being there when the loader calls it.
        CatalogVersion *catalog = &m_scope.catalogVersion();
        loader = new LoaderScreen(
            m_scope.authService(), [catalog] { catalog->bump(); }, *profile->configId);
    }
    // Remembered before the push, so a second queued press already meets the check above.
    m_loader = loader;
    navigator->push(loader);
}

QCoro::Task<> DevicePage::signOut()
{
    // The answer is awaited but not used: whether the user agrees or declines, the end of this
    // task is what makes the constructor's hook enable the button again.
    QCoro::Task<bool> asking = confirmLogout(this, m_scope.authService());
    co_await std::move(asking);
}

void DevicePage::toggleSound(bool on)
{
    try {
        // The setting is stored first, so the sample click is played only after enabling has
        // succeeded; if it throws, control goes straight to the message.
        m_scope.clickSound().setEnabled(on);
        // The manager hears what was turned on.
        if (on)
            m_scope.clickSound().click();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Device page: click sound:" << failure.what();
        showSnack(this, errorText(AppLocalizations::of(this), failure));
    }
    // Runs after success and failure alike and reads the setting back, so the switch does not keep
    // a state that was not stored.
    refreshAppearance();
}

// Works in the order check, store, clear. A refused PIN stays in the field with its error, and a
// failed write leaves the field as it was, so the user can try again without retyping.
void DevicePage::setPin()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString typed = m_pin->text();
    if (const std::optional<QString> error = pinError(l10n, typed)) {
        m_refusedPin = typed;
        m_pinError->setText(*error);
        m_pinError->show();
        return;
    }
    try {
        // Stores the SHA-1 hex of the normalised digits, so "١٢٣٤" and "1234" give the same value.
        // Whatever compares against this key must trim, convert and hash in the same way; changing
        // any step here makes stored PINs stop matching.
        m_scope.database().setValue(CashierNotifier::devicePinKey(), sha1Hex(westernDigits(typed.trimmed())));
    } catch (const std::exception &failure) {
        showSnack(this, errorText(l10n, failure));
        return;
    }
    m_pin->clear();
    // Forgetting the refused text keeps a later language change from writing the old error into
    // the label again.
    m_refusedPin.reset();
    m_pinError->clear();
    m_pinError->hide();
    showSnack(this, l10n.text(u"PIN saved"_qs, u"حُفظ الرمز السري"_qs));
}

void DevicePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace zarvo
