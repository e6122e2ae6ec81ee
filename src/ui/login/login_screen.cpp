/*
 * Connects the till to a server, by address, user name and password or with a setup file, and then
 * hands over to the loader of one Point of Sale configuration. Both ways are coroutines started
 * from the input handlers through runGuarded(), and both sign in through signIn(), which repeats a
 * refused attempt once the user agrees to drop the records of the previous server. While m_busy is
 * set neither starts again, and a QPointer taken early tells after a wait whether the screen still
 * exists. Texts, error colours and the eye icon are set in retranslate(), which language and theme
 * changes call again.
 */
#include "ui/login/login_screen.h"

#include "data/app_database.h"
#include "data/master_tables.h"
#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "look/error_text.h"
#include "sell/cashier.h"
#include "sync/setup_file.h"
#include "ui/loader/busy_spinner.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/icon_text_button.h"
#include "ui/widgets/navigator.h"

#include <QAction>
#include <QCoroFuture>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The screen's width in pixels from which the picture panel shows: at 900 it is there, at 899 the
// form has the whole width.
constexpr int wideLayoutWidth = 900;

// The picture panel: the login picture covering the panel, darkened towards the bottom, with the product's
// name and tagline over it.
class LoginArtPanel : public QWidget {
public:
    // The picture is loaded once here. A file that can't be read leaves a null image, for which
    // paintEvent() fills the panel with a plain colour.
    explicit LoginArtPanel(QWidget *parent = nullptr)
        : QWidget(parent), m_picture(QDir(assetDir()).filePath(QStringLiteral("backgrounds/login_art.png")))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_picture.isNull()) {
            painter.fillRect(rect(), QColor(0x1E, 0x29, 0x3B));
        } else {
            // The picture keeps its proportions and overflows the panel on one axis, centred, so
            // the overflow is cut off equally on both sides. A 1000 x 1000 picture in a panel of
            // 500 x 800 is scaled to 800 x 800 and drawn from x = (500 - 800) / 2 = -150, y = 0.
            const QSizeF scaled = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                                     scaled.height()),
                              m_picture);
        }
        // The black goes from clear at the top through an alpha of 40 at 45 % of the height to 190
        // at the bottom, where the white name and tagline stand, so they stay readable on a bright
        // picture.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(0.45, QColor(0, 0, 0, 40));
        shade.setColorAt(1, QColor(0, 0, 0, 190));
        painter.fillRect(rect(), shade);
    }

private:
    QImage m_picture;
};

// Draws the eye as two curves between the corners (2, 11) and (20, 11). Their control points lie
// at y 2 and 20, and a quadratic curve gets halfway there, so the lids reach y 6.5 and 15.5 and
// leave room for the pupil of radius 3.
QPixmap eyePixmap(bool crossed, const QColor &ink)
{
    const int size = 22;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath eye;
    eye.moveTo(2, 11);
    eye.quadTo(11, 2, 20, 11);
    eye.quadTo(11, 20, 2, 11);
    painter.drawPath(eye);
    // Set after the outline is drawn; with the brush set earlier the whole eye would be filled and
    // the pupil lost in it.
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(11, 11), 3, 3);
    if (crossed)
        painter.drawLine(QPointF(4, 19), QPointF(18, 3));
    return pixmap;
}

// The line under a field that names its problem. It stays hidden, and so takes no room, until
// checkFields() gives it a text.
QLabel *fieldCheck()
{
    auto *label = new QLabel;
    label->hide();
    return label;
}

// The result of a dialog opened without a nested event loop, once it is closed; resumed from the event loop.
QCoro::Task<int> resultOf(QDialog *dialog)
{
    // Shared by both handlers below, because either may be the one that ends the wait and the
    // promise has to live until the last of them is gone.
    auto result = std::make_shared<QPromise<int>>();
    result->start();
    QFuture<int> done = result->future();
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int code) {
        result->addResult(code);
        result->finish();
    });
    // A dialog that goes without finishing counts as cancelled.
    QObject::connect(dialog, &QObject::destroyed, [result] {
        // A dialog that deletes itself on closing is destroyed after it has finished, so this
        // handler runs in the ordinary case too; the test keeps the first answer and stops the
        // promise from being finished twice.
        if (!result->future().isFinished()) {
            result->addResult(QDialog::Rejected);
            result->finish();
        }
    });
    co_return co_await done;
}

// The outermost coroutine of a click. Nobody awaits it, so an exception that left it would reach
// no one; it is logged here instead, with `what` in front to tell which action failed. Failures
// the user should see are turned into the error box earlier, by submit() and setUpWithFile().
QCoro::Task<> runGuarded(QPointer<QWidget> screen, QCoro::Task<> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &failure) {
        qWarning().noquote() << what << failure.what();
    } catch (...) {
        qWarning().noquote() << what << "unknown failure";
    }
    Q_UNUSED(screen);
}

} // namespace

// Builds the picture panel and the form, connects the buttons and lets retranslate() fill in the
// texts. The widgets are made without words, so each new text belongs in retranslate() and not
// here.
LoginScreen::LoginScreen(LoginServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("login"));
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Picture panel (wide windows only).
    m_artPanel = new LoginArtPanel;
    auto *art = new QVBoxLayout(m_artPanel);
    art->setContentsMargins(48, 48, 48, 56);
    art->setSpacing(8);
    art->addStretch(1);
    auto *artLogo = new AppIcon(AppIcons::logo, 64);
    art->addWidget(artLogo);
    m_artTitle = new QLabel;
    QFont titleFont = m_artTitle->font();
    titleFont.setPixelSize(38);
    titleFont.setWeight(QFont::ExtraBold);
    m_artTitle->setFont(titleFont);
    m_artTitle->setStyleSheet(QStringLiteral("color: white;"));
    art->addWidget(m_artTitle);
    m_artTagline = new QLabel;
    m_artTagline->setWordWrap(true);
    QFont taglineFont = m_artTagline->font();
    taglineFont.setPixelSize(17);
    m_artTagline->setFont(taglineFont);
    m_artTagline->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 85%);"));
    art->addWidget(m_artTagline);
    // The panels share the width 5 to 4 as far as their size limits allow, so at 900 pixels the
    // picture gets about 500 and the form about 400.
    root->addWidget(m_artPanel, 5);

    // Form panel.
    m_formArea = new QWidget;
    auto *area = new QVBoxLayout(m_formArea);
    area->setContentsMargins(24, 16, 24, 24);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    m_language = makeButton(ButtonKind::tonal, QStringLiteral("login.language"), QString());
    m_language->setIcon(QIcon(appIconPixmap(AppIcons::language, 20, devicePixelRatioF())));
    top->addWidget(m_language);
    area->addLayout(top);
    area->addStretch(1);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new AppIcon(AppIcons::logo, 40));
    m_title = new QLabel;
    m_title->setProperty("kind", QStringLiteral("sectionTitle"));
    m_title->setWordWrap(true);
    heading->addWidget(m_title, 1);
    column->addLayout(heading);
    m_intro = new QLabel;
    m_intro->setWordWrap(true);
    column->addWidget(m_intro);
    column->addSpacing(10);

    // Makes one labelled field with its hidden problem line and stores all three in the members
    // passed by reference. The problem line is named after the field, as in "login.url.check".
    const auto addField = [&](QLabel *&label, QLineEdit *&field, QLabel *&check, const QString &key, AppIcons icon) {
        label = new QLabel;
        field = new QLineEdit;
        field->setObjectName(key);
        field->addAction(QIcon(appIconPixmap(icon, 20, devicePixelRatioF())), QLineEdit::LeadingPosition);
        label->setBuddy(field);
        check = fieldCheck();
        check->setObjectName(key + QStringLiteral(".check"));
        column->addWidget(label);
        column->addWidget(field);
        column->addWidget(check);
        column->addSpacing(4);
    };
    addField(m_urlLabel, m_url, m_urlCheck, QStringLiteral("login.url"), AppIcons::server);
    // An address reads left to right even when the interface runs right to left.
    m_url->setLayoutDirection(Qt::LeftToRight);
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_url->setPlaceholderText(QStringLiteral("https://pos.example.com"));
    addField(m_userLabel, m_user, m_userCheck, QStringLiteral("login.username"), AppIcons::user);
    m_user->setInputMethodHints(Qt::ImhNoAutoUppercase);
    addField(m_passwordLabel, m_password, m_passwordCheck, QStringLiteral("login.password"), AppIcons::lock);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The icon is left empty here, because it depends on the theme and on whether the password is
    // hidden; retranslate() draws it.
    QAction *eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    // QLineEdit makes the tool button for the action itself and doesn't hand it out, so it is
    // found as the child whose default action is this one. The button is needed for its object
    // name, tooltip and accessible name; if none is found, m_eye is left alone and the code that
    // uses it tests for null.
    for (QToolButton *button : m_password->findChildren<QToolButton *>()) {
        if (button->defaultAction() == eye)
            m_eye = button;
    }
    if (m_eye)
        m_eye->setObjectName(QStringLiteral("login.showPassword"));
    // The echo mode and the flag change together, and retranslate() then brings the icon and the
    // tooltip in line with them.
    connect(eye, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
        retranslate();
    });

    m_errorBox = new QFrame;
    m_errorBox->setObjectName(QStringLiteral("login.errorBox"));
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(10);
    errorRow->addWidget(new AppIcon(AppIcons::error, 22), 0, Qt::AlignTop);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("login.error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_errorLabel, 1);
    m_errorBox->hide();
    column->addWidget(m_errorBox);
    column->addSpacing(6);

    m_submit = makeButton(ButtonKind::filled, QStringLiteral("login.submit"), QString());
    // The spinner lives in a layout inside the button, so it appears in the middle of it;
    // setBusy() takes the button's text away meanwhile, or the two would overlap.
    auto *spinnerRow = new QHBoxLayout(m_submit);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = new BusySpinner(22);
    spinnerRow->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    m_submitSpinner->hide();
    column->addWidget(m_submit);

    auto *orRow = new QHBoxLayout;
    const auto rule = [] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        return line;
    };
    orRow->addWidget(rule(), 1);
    m_or = new QLabel;
    orRow->addWidget(m_or);
    orRow->addWidget(rule(), 1);
    column->addSpacing(6);
    column->addLayout(orRow);
    column->addSpacing(6);
    m_setupFile = makeIconTextButton(ButtonKind::outlined, QStringLiteral("login.setupFile"), AppIcons::settings);
    column->addWidget(m_setupFile);
    m_hint = new QLabel;
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);

    auto *card = new GlassCard(form, 28);
    card->setObjectName(QStringLiteral("login.card"));
    card->setMaximumWidth(460);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(card, 1);
    centred->addStretch(0);
    area->addLayout(centred);
    area->addStretch(1);

    // An empty holder for the background. The form area made above gets its place in the window
    // from applyFormBackground(), which needs this widget's layout and so has to be called after
    // it is set.
    m_formPanel = new QWidget;
    auto *panel = new QVBoxLayout(m_formPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_formPanel, 4);
    applyFormBackground();

    connect(m_language, &QPushButton::clicked, this, [this] {
        if (m_services.toggleLanguage)
            m_services.toggleLanguage();
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        // The coroutine begins at once and runs on after this Task goes out of scope, so the
        // handler returns to the event loop at the first wait. Clicks that come during the run are
        // turned away by m_busy.
        QCoro::Task<> running = runGuarded(this, submit(), "Login:");
        (void)running;
    });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        QCoro::Task<> running = runGuarded(this, submit(), "Login:");
        (void)running;
    });
    connect(m_setupFile, &QPushButton::clicked, this, [this] {
        QCoro::Task<> running = runGuarded(this, setUpWithFile(), "Setup file:");
        (void)running;
    });

    retranslate();
}

// Puts the form on the picture that suits the current theme. The form area is moved and not
// rebuilt, so typed text and a shown error survive a change of theme.
void LoginScreen::applyFormBackground()
{
    const bool dark = themeInfo(currentAppTheme()).dark;
    const QString path = dark ? QStringLiteral("assets/backgrounds/home_bg_dark.png")
                              : QStringLiteral("assets/backgrounds/home_bg_light.png");
    // The path is kept as a property of the background, so a switch between two dark or two light
    // themes, or a repeated event, changes nothing.
    if (m_formBackground && m_formBackground->property("path").toString() == path)
        return;
    QWidget *old = m_formBackground;
    // Taken out before the old background is dropped, since deleting a widget deletes its children
    // and the whole form would go with it.
    m_formArea->setParent(nullptr);
    m_formBackground = new ArtBackground(path, m_formArea);
    m_formBackground->setProperty("path", path);
    // The form area fills the panel: the language button sits in its top corner.
    m_formBackground->layout()->itemAt(0)->setAlignment({});
    m_formPanel->layout()->addWidget(m_formBackground);
    // Changing a widget's parent hides it. It is shown again only when it is back inside the
    // panel; shown without a parent it would open as a window of its own.
    m_formArea->show();
    if (old) {
        // Deleted on the next turn: a theme change tells every widget in turn, this one included.
        old->hide();
        old->deleteLater();
    }
}

// Inside this class the member hides the free function of the same name, which is why calls to
// that one are written zarvo::errorText().
QString LoginScreen::errorText() const
{
    return m_error;
}

// Also applies what depends on the theme, and runs after the eye button is pressed, so it has to
// be repeatable at any time, a running sign-in included.
void LoginScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const auto setButton = [](QPushButton *button, const QString &text) {
        button->setText(text);
        button->setAccessibleName(text);
    };
    m_artTitle->setText(l10n.text(QStringLiteral("Zarvo POS"), QStringLiteral("زارفو")));
    m_artTagline->setText(l10n.text(QStringLiteral("Sell at every table, even when the internet is down."),
                                    QStringLiteral("بع على كل طاولة، حتى عند انقطاع الإنترنت.")));
    // The button names the language it switches to, in that language, so that someone who can't
    // read the present one finds it.
    setButton(m_language, l10n.isEnglish() ? QStringLiteral("العربية") : QStringLiteral("English"));
    m_title->setText(l10n.text(QStringLiteral("Sign in to Zarvo"), QStringLiteral("تسجيل الدخول إلى زارفو")));
    m_intro->setText(l10n.text(
        QStringLiteral("Sign in once. Your menu, tables and prices are saved on this computer, so you keep selling "
                       "even when the internet is down."),
        QStringLiteral("سجّل الدخول مرة واحدة. تُحفظ القائمة والطاولات والأسعار على هذا الجهاز لتواصل البيع حتى عند "
                       "انقطاع الإنترنت.")));
    m_urlLabel->setText(l10n.text(QStringLiteral("Server URL"), QStringLiteral("عنوان الخادم")));
    m_userLabel->setText(l10n.text(QStringLiteral("Username"), QStringLiteral("اسم المستخدم")));
    m_passwordLabel->setText(l10n.text(QStringLiteral("Password"), QStringLiteral("كلمة المرور")));
    m_url->setAccessibleName(m_urlLabel->text());
    m_user->setAccessibleName(m_userLabel->text());
    m_password->setAccessibleName(m_passwordLabel->text());
    if (m_eye) {
        const QString eyeText = m_passwordHidden
                                    ? l10n.text(QStringLiteral("Show password"), QStringLiteral("إظهار كلمة المرور"))
                                    : l10n.text(QStringLiteral("Hide password"), QStringLiteral("إخفاء كلمة المرور"));
        m_eye->setToolTip(eyeText);
        m_eye->setAccessibleName(eyeText);
        // An open eye while hidden, a crossed-out eye while shown.
        m_eye->defaultAction()->setIcon(
            QIcon(eyePixmap(!m_passwordHidden, themeOf(currentAppTheme()).colors.onSurfaceVariant)));
    }
    // While busy the button shows the spinner and its text has to stay empty, so only the
    // accessible name follows the language; setBusy(false) puts the text back in the language of
    // that moment.
    if (!m_busy)
        setButton(m_submit, l10n.text(QStringLiteral("Connect"), QStringLiteral("اتصال")));
    else
        m_submit->setAccessibleName(l10n.text(QStringLiteral("Connect"), QStringLiteral("اتصال")));
    m_or->setText(l10n.text(QStringLiteral("or"), QStringLiteral("أو")));
    const QString setupText = l10n.text(QStringLiteral("Set up with a file"), QStringLiteral("الإعداد بملف"));
    setIconButtonText(m_setupFile, setupText, themeOf(currentAppTheme()).accentText);
    m_hint->setText(
        l10n.text(QStringLiteral("Got a setup file from your manager? Open it to connect this computer automatically."),
                  QStringLiteral("لديك ملف إعداد من مديرك؟ افتحه لربط هذا الجهاز تلقائيًا.")));

    // The error colours of the theme.
    const ColorScheme colors = themeOf(currentAppTheme()).colors;
    // The dot in the object name is escaped, since a bare dot in a style sheet selector would
    // begin a class name and the rule would not match the box.
    m_errorBox->setStyleSheet(QStringLiteral("QFrame#login\\.errorBox { background: %1; border-radius: 8px; }"
                                             " QLabel { color: %2; }")
                                  .arg(colors.errorContainer.name(), colors.onErrorContainer.name()));
    for (QLabel *check : {m_urlCheck, m_userCheck, m_passwordCheck})
        check->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors.error.name()));
}

// Locks the form for the length of a sign-in. Each path that set it and still has its screen must
// clear it again, or the form stays locked.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *control : std::initializer_list<QWidget *>{m_url, m_user, m_submit, m_setupFile})
        control->setEnabled(!busy);
    // The password field only stops taking input, so that its eye button keeps working while busy.
    m_password->setReadOnly(busy);
    m_password->setFocusPolicy(busy ? Qt::NoFocus : Qt::StrongFocus);
    m_submit->setText(busy ? QString()
                           : AppLocalizations::of(this).text(QStringLiteral("Connect"), QStringLiteral("اتصال")));
    m_submitSpinner->setVisible(busy);
}

// An empty text hides the box, which is how a new attempt clears the message of the one before.
void LoginScreen::setError(const QString &text)
{
    m_error = text;
    m_errorLabel->setText(text);
    m_errorBox->setVisible(!text.isEmpty());
}

// Marks the fields that can't be sent and answers whether all are in order. The user name is
// judged without surrounding spaces, as submit() sends it; the password is taken as typed, so
// spaces count as characters.
bool LoginScreen::checkFields()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString required = l10n.text(QStringLiteral("Required"), QStringLiteral("مطلوب"));
    const auto show = [](QLabel *check, const QString &text) {
        check->setText(text);
        check->setVisible(!text.isEmpty());
        return text.isEmpty();
    };
    QString urlProblem;
    const QString url = m_url->text().trimmed();
    if (url.isEmpty()) {
        urlProblem = required;
    } else {
        // The normalised address is parsed strictly, and one without a host is refused even if
        // QUrl finds it valid, because it names no server.
        const QUrl address(OdooApi::normalizeBaseUrl(m_url->text()), QUrl::StrictMode);
        if (!address.isValid() || address.host().isEmpty())
            urlProblem = l10n.text(QStringLiteral("Enter a valid URL"), QStringLiteral("أدخل عنوانًا صحيحًا"));
    }
    bool ok = show(m_urlCheck, urlProblem);
    // show() stands to the left of && so that it runs even after an earlier problem. The other way
    // round, the first bad field would leave the later marks as they were at the previous attempt.
    ok = show(m_userCheck, m_user->text().trimmed().isEmpty() ? required : QString()) && ok;
    ok = show(m_passwordCheck, m_password->text().isEmpty() ? required : QString()) && ok;
    return ok;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done at the first show alone, so that coming back to the screen doesn't refill a field the
    // user has emptied. The flag is set before the read, which means a failed read is not tried
    // again.
    if (!m_filledFromProfile) {
        m_filledFromProfile = true;
        fillFromProfile();
    }
}

// Offers the address and user name of the stored profile; the password is left for the user to
// type. Without a profile, or when it can't be read, the form stays as it is and can still be
// filled in by hand.
void LoginScreen::fillFromProfile()
{
    std::optional<ServerProfile> profile;
    try {
        profile = m_services.database.getProfile();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Login: cannot read the server profile:" << failure.what();
        return;
    }
    if (!profile)
        return;
    // Text that is already there wins over the stored profile.
    if (m_url->text().isEmpty())
        m_url->setText(profile->baseUrl);
    if (m_user->text().isEmpty())
        m_user->setText(profile->login);
}

// Restaurants come first, and within both groups the given order stays: shop A, restaurant B, shop
// C, restaurant D becomes B, D, A, C. The list is taken by value, so the caller's own is not
// reordered.
std::vector<PosConfigInfo> LoginScreen::choiceOrder(std::vector<PosConfigInfo> configs)
{
    std::stable_partition(configs.begin(), configs.end(), [](const PosConfigInfo &c) { return c.isRestaurant; });
    return configs;
}

// Runs `attempt` once, and a second time if it was refused over waiting records and the user
// confirms. Empty means that the user declined or the screen has gone; other failures, and any
// failure of the second attempt, are thrown on to the caller. `attempt` is taken by value because
// the second call comes after waits, when a caller's temporary could be gone.
QCoro::Task<std::optional<LoginResult>> LoginScreen::signIn(Attempt attempt)
{
    QPointer<LoginScreen> self(this);
    std::optional<ApiException> refusal;
    try {
        QCoro::Task<LoginResult> signingIn = attempt(SignInOptions{});
        LoginResult result = co_await std::move(signingIn);
        co_return result;
    } catch (const ApiException &failure) {
        // This refusal is the one the user can settle here; other back-office errors go to the
        // caller.
        if (failure.code() != AuthService::recordsWaitingCode())
            throw;
        // Carried out of the handler, because C++ doesn't allow co_await inside a catch block and
        // the question to the user has to be awaited.
        refusal = failure;
    }
    if (!self)
        co_return std::nullopt;
    const QString reason = zarvo::errorText(AppLocalizations::of(this), *refusal);
    // Shown behind the dialog as well, so that the reason is still on the screen if the user
    // declines.
    setError(reason);
    QCoro::Task<bool> asking = confirmDroppingRecords(*refusal);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return std::nullopt;
    setError({});
    // The option is set after the confirmation and for this one attempt; the first one runs with
    // the defaults.
    SignInOptions options;
    options.dropRecordsOfPreviousServer = true;
    QCoro::Task<LoginResult> again = attempt(options);
    LoginResult result = co_await std::move(again);
    co_return result;
}

// Asks whether the records may be dropped, with a manager's PIN if an employee with such a PIN is
// stored on this till. The refusal is taken by value, so the dialog can word it again in another
// language while it is open.
QCoro::Task<bool> LoginScreen::confirmDroppingRecords(ApiException refusal)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    std::vector<Employee> managers;
    try {
        for (Employee &employee : m_services.database.select<Employee>()) {
            // Managers without a stored PIN hash are passed over: they have nothing to compare an
            // entry with, so asking on their account could not be answered.
            if (employee.role == QStringLiteral("manager") && employee.pinHash && !employee.pinHash->isEmpty())
                managers.push_back(std::move(employee));
        }
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Login: cannot read the employees:" << failure.what();
    }
    QPointer<QDialog> dialog = makeConfirmDialog(
        this, QStringLiteral("login.dropRecords"),
        [refusal, askPin = !managers.empty()](const AppLocalizations &texts) {
            return ConfirmTexts{
                texts.text(QStringLiteral("Sign in to this server?"), QStringLiteral("تسجيل الدخول إلى هذا الخادم؟")),
                zarvo::errorText(texts, refusal) +
                    (askPin ? QStringLiteral("\n\n") + texts.text(QStringLiteral("A manager's PIN confirms it."),
                                                                  QStringLiteral("يؤكد ذلك رمز المدير."))
                            : QString()),
                texts.text(QStringLiteral("Sign in here"), QStringLiteral("تسجيل الدخول هنا")),
                {}};
        },
        true);
    QPointer<QLineEdit> pin;
    if (!managers.empty()) {
        pin = new QLineEdit(dialog);
        pin->setObjectName(QStringLiteral("login.dropRecords.pin"));
        pin->setEchoMode(QLineEdit::Password);
        pin->setLayoutDirection(Qt::LeftToRight);
        followLanguage(dialog, [field = pin.data()](const AppLocalizations &texts) {
            field->setPlaceholderText(texts.text(QStringLiteral("Manager PIN"), QStringLiteral("رمز المدير")));
            field->setAccessibleName(field->placeholderText());
        });
        // The cast holds as long as makeConfirmDialog() lays its dialog out in a QVBoxLayout; a
        // change of the layout there has to be followed here, the insert position included.
        static_cast<QVBoxLayout *>(dialog->layout())->insertWidget(2, pin);
    }
    // The PIN is read as the dialog closes: it deletes itself before this coroutine resumes.
    auto entered = std::make_shared<QString>();
    if (QLineEdit *field = pin)
        connect(dialog.data(), &QDialog::finished, field, [field, entered] { *entered = field->text(); });
    // open() returns at once instead of running a loop of its own, so resultOf() is connected
    // before the user can close the dialog.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    QCoro::Task<int> finished = resultOf(dialog);
    const int answer = co_await std::move(finished);
    // Closing the dialog in another way than by its confirming button counts as no, as does its
    // destruction, which resultOf() reports as rejected.
    if (answer != QDialog::Accepted)
        co_return false;
    if (managers.empty())
        co_return true;
    // The PIN of any one of the managers is enough. The comparison runs on `entered`, as the field
    // is gone together with its dialog.
    for (const Employee &manager : managers) {
        if (pinMatches(manager, *entered))
            co_return true;
    }
    setError(l10n.text(QStringLiteral("Wrong manager PIN."), QStringLiteral("رمز المدير غير صحيح.")));
    co_return false;
}

// Lets the user pick one configuration, with one button for each; empty when the dialog is closed
// without a pick.
QCoro::Task<std::optional<PosConfigInfo>> LoginScreen::chooseConfig(const std::vector<PosConfigInfo> &configs)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("login.choosePos"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto *heading = new QLabel;
    heading->setProperty("kind", QStringLiteral("sectionTitle"));
    column->addWidget(heading);
    followLanguage(dialog, [dialog, heading](const AppLocalizations &l10n) {
        const QString title = l10n.text(QStringLiteral("Choose a Point of Sale"), QStringLiteral("اختر نقطة البيع"));
        dialog->setWindowTitle(title);
        heading->setText(title);
    });
    const std::vector<PosConfigInfo> ordered = choiceOrder(configs);
    // Shared with the buttons' handlers, because the answer has to outlast the dialog, which
    // deletes itself on closing.
    auto chosen = std::make_shared<std::optional<PosConfigInfo>>();
    for (const PosConfigInfo &config : ordered) {
        auto *row =
            makeButton(ButtonKind::outlined, QStringLiteral("login.pos.") + QString::number(config.id), QString());
        // The text is put together anew for each language, for example "Bar" above "Restaurant ·
        // Session open". The accessible name is the configuration's name alone. The configuration
        // is captured by value, so the handler doesn't depend on the list.
        followLanguage(dialog, [row, config](const AppLocalizations &l10n) {
            QString subtitle = config.isRestaurant ? l10n.text(QStringLiteral("Restaurant"), QStringLiteral("مطعم"))
                                                   : l10n.text(QStringLiteral("Shop"), QStringLiteral("متجر"));
            if (config.hasActiveSession)
                subtitle +=
                    QStringLiteral(" · ") + l10n.text(QStringLiteral("Session open"), QStringLiteral("الجلسة مفتوحة"));
            row->setText(config.name + QLatin1Char('\n') + subtitle);
            row->setAccessibleName(config.name);
        });
        row->setIcon(
            QIcon(appIconPixmap(config.isRestaurant ? AppIcons::restaurant : AppIcons::shop, 32, devicePixelRatioF())));
        row->setIconSize(QSize(32, 32));
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 16px; border-radius: 12px;"));
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The pick is stored before accept(), which ends the wait, so it is in place when the
        // coroutine reads it.
        connect(row, &QPushButton::clicked, dialog, [dialog, chosen, config] {
            *chosen = config;
            dialog->accept();
        });
        column->addWidget(row);
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    QCoro::Task<int> finished = resultOf(dialog);
    co_await std::move(finished);
    co_return *chosen;
}

// Pushes the loader over this screen and waits until pushAndWait() completes, so the caller's form
// stays busy for that long. Without a navigator or a loader to make, it returns at once and the
// caller unlocks the form.
QCoro::Task<> LoginScreen::openLoader(std::int64_t configId)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !m_services.makeLoader)
        co_return;
    QCoro::Task<> waiting = navigator->pushAndWait(m_services.makeLoader(configId));
    co_await std::move(waiting);
}

// The sign-in by address, user name and password: check the fields, lock the form, sign in, settle
// the configuration, open the loader, unlock. Exceptions end up in `failure`, which is shown after
// the try block if the screen still exists.
QCoro::Task<> LoginScreen::submit()
{
    if (m_busy || !checkFields())
        co_return;
    QPointer<LoginScreen> self(this);
    setBusy(true);
    setError({});
    // Read before the first wait. The attempt may run a second time after the user has answered a
    // dialog, and it has to send the same values without going back to the fields.
    const QString url = m_url->text();
    const QString user = m_user->text().trimmed();
    const QString password = m_password->text();
    // A reference of its own, so the attempt reaches the service without the screen; the service
    // has to outlive the sign-in.
    AuthService &auth = m_services.auth;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<LoginResult>> signingIn = signIn(
            [&auth, url, user, password](SignInOptions options) { return auth.login(url, user, password, options); });
        const std::optional<LoginResult> result = co_await std::move(signingIn);
        if (!self)
            co_return;
        // No configuration on offer gives an error, a single one is taken without asking, and
        // several lead to the dialog. An empty result, or a dialog closed without a pick, leaves
        // `config` empty: nothing is opened and the form is unlocked again.
        std::optional<PosConfigInfo> config;
        if (result && result->configs.empty()) {
            setError(AppLocalizations::of(this).text(QStringLiteral("This user has no Point of Sale available."),
                                                     QStringLiteral("لا توجد نقطة بيع متاحة لهذا المستخدم.")));
        } else if (result && result->configs.size() == 1) {
            config = result->configs.front();
        } else if (result) {
            QCoro::Task<std::optional<PosConfigInfo>> choosing = chooseConfig(result->configs);
            config = co_await std::move(choosing);
            if (!self)
                co_return;
        }
        if (config) {
            // Selected before the loader is opened, which gets the id alone.
            auth.selectConfig(*config);
            // Cleared as soon as it has served, so it is not in the field when the user comes back
            // to this screen. After a failed attempt it stays, to be corrected.
            m_password->clear();
            QCoro::Task<> loading = openLoader(config->id);
            co_await std::move(loading);
        }
    } catch (const std::exception &caught) {
        // Back-office failures are the expected ones; anything else is shown with the general sentence rather
        // than lost in the event loop.
        if (!dynamic_cast<const ApiException *>(&caught))
            qWarning().noquote() << "Login:" << caught.what();
        if (self)
            failure = zarvo::errorText(AppLocalizations::of(this), caught);
    }
    // The loader may have replaced the screen during the wait; the members below may be used only
    // if it is still there.
    if (!self)
        co_return;
    if (failure)
        setError(*failure);
    setBusy(false);
}

// The sign-in with a setup file. It follows submit(), but the file's text takes the place of the
// fields, and the configuration comes from the enrolment instead of a dialog.
QCoro::Task<> LoginScreen::setUpWithFile()
{
    if (m_busy || !m_services.pickSetupFile)
        co_return;
    QPointer<LoginScreen> self(this);
    QCoro::Task<std::optional<QString>> picking = m_services.pickSetupFile();
    std::optional<QString> text;
    try {
        text = co_await std::move(picking);
    } catch (const std::exception &caught) {
        if (self)
            setError(zarvo::errorText(AppLocalizations::of(this), caught));
        co_return;
    }
    // No text means that no file was picked, which is not an error: the form stays as it was, with
    // any message it showed.
    if (!self || !text)
        co_return;
    setBusy(true);
    setError({});
    AuthService &auth = m_services.auth;
    AppDatabase &database = m_services.database;
    std::optional<QString> failure;
    try {
        const QString fileText = *text;
        QCoro::Task<std::optional<LoginResult>> enrolling =
            signIn([&auth, fileText](SignInOptions options) { return auth.enrollFromFile(fileText, options); });
        const std::optional<LoginResult> result = co_await std::move(enrolling);
        if (!self)
            co_return;
        // The configuration enrolment selected; when it selected none, the first offered one, selected now so
        // that the till never serves one configuration under another's name.
        std::optional<std::int64_t> configId;
        if (result) {
            // Read after the enrolment, because the profile is where its choice of a configuration
            // is found. For example, with configurations 4 and 9 on offer and 9 in the profile, 9
            // is opened; with none in the profile, 4 is selected and opened.
            const std::optional<ServerProfile> profile = database.getProfile();
            if (profile && profile->configId) {
                configId = profile->configId;
            } else if (!result->configs.empty()) {
                auth.selectConfig(result->configs.front());
                configId = result->configs.front().id;
            }
        }
        // Empty when the user declined to drop the records, or when the profile names no
        // configuration and none was offered; the loader is not opened then.
        if (configId) {
            QCoro::Task<> loading = openLoader(*configId);
            co_await std::move(loading);
        }
    } catch (const SetupFileException &) {
        failure = AppLocalizations::of(this).text(QStringLiteral("This is not a Zarvo POS setup file."),
                                                  QStringLiteral("هذا ليس ملف إعداد زارفو."));
    } catch (const ApiException &caught) {
        // The server's refusal of the file itself gets a sentence that says what to do next; its
        // other errors keep their general wording.
        if (caught.code() == QStringLiteral("invalid_setup_file"))
            failure = AppLocalizations::of(this).text(
                QStringLiteral("This setup file is invalid, expired or already used. Ask your manager for a new one."),
                QStringLiteral("ملف الإعداد غير صالح أو منتهي أو مستخدم من قبل. اطلب ملفًا جديدًا من مديرك."));
        else
            failure = zarvo::errorText(AppLocalizations::of(this), caught);
    } catch (const std::exception &caught) {
        qWarning().noquote() << "Setup file:" << caught.what();
        failure = zarvo::errorText(AppLocalizations::of(this), caught);
    }
    if (!self)
        co_return;
    if (failure)
        setError(*failure);
    setBusy(false);
}

void LoginScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The background comes first, then the colours and the eye icon. The style sheets that
        // retranslate() sets belong to child widgets, so they don't come back here as a style
        // change of the screen.
        applyFormBackground();
        retranslate();
    }
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured on the screen's own width, not on the form's, which changes when the panel comes or
    // goes; otherwise the two could switch each other back and forth.
    m_artPanel->setVisible(width() >= wideLayoutWidth);
}

} // namespace zarvo
