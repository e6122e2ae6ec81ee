/*
 * Runs a download of master data and shows how it goes, or why it failed. start() asks the auth
 * service for a loader, keeps the run it begins in m_run and lets its signals fill m_progress and
 * m_failure; refresh() turns these two fields into what is on screen, so a change to them is
 * followed by a refresh(). A completed run bumps the catalog, emits loaded() and after a pause
 * returns to the first screen. Retry calls start() again, which first waits for the previous run
 * to end.
 */
#include "ui/loader/loader_screen.h"

#include "base/app_info.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "sync/api_exception.h"
#include "sync/auth_service.h"
#include "ui/loader/busy_spinner.h"
#include "ui/loader/chef_scene.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/navigator.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// One row is built per entry, and the texts and marks find their stage by the same index. done has
// no row: it is the state in which every row is ticked.
constexpr LoadStage workingStages[] = {LoadStage::connecting, LoadStage::downloading, LoadStage::saving,
                                       LoadStage::images};

QLabel *boldLabel(int pixelSize)
{
    auto *label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The empty circle of a stage still to come.
QPixmap emptyCircle(int size, const QColor &color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    // The inset leaves room for the 2-pixel pen: at size 22 the circle is 16 across, from 3 to 19.
    painter.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    return pixmap;
}

} // namespace

QString loadStageTitle(const QWidget *context, LoadStage stage)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    switch (stage) {
    case LoadStage::connecting:
        return l10n.text(QStringLiteral("Connecting to the server"), QStringLiteral("الاتصال بالخادم"));
    case LoadStage::downloading:
        return l10n.text(QStringLiteral("Downloading master data"), QStringLiteral("تنزيل البيانات الأساسية"));
    case LoadStage::saving:
        return l10n.text(QStringLiteral("Saving to local database"), QStringLiteral("الحفظ في قاعدة البيانات المحلية"));
    case LoadStage::images:
        return l10n.text(QStringLiteral("Downloading product images"), QStringLiteral("تنزيل صور المنتجات"));
    case LoadStage::done:
        return l10n.text(QStringLiteral("Ready"), QStringLiteral("جاهز"));
    }
    return {};
}

LoaderScreen::LoaderScreen(AuthService &auth, std::function<void()> bumpCatalog, std::int64_t configId, Options options,
                           QWidget *parent)
    : QWidget(parent), m_auth(auth), m_bumpCatalog(std::move(bumpCatalog)), m_configId(configId), m_options(options)
{
    setObjectName(QStringLiteral("loader"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    m_chef = new ChefScene(ChefMood::cooking, m_options.clock);
    m_chef->setObjectName(QStringLiteral("loader.chef"));
    column->addWidget(m_chef, 0, Qt::AlignHCenter);

    // Progress view.
    m_progressView = new QWidget;
    auto *progress = new QVBoxLayout(m_progressView);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AppIcon(AppIcons::logo, 32));
    m_productName = boldLabel(18);
    header->addWidget(m_productName);
    header->addStretch(1);
    m_version = new QLabel;
    m_version->setObjectName(QStringLiteral("loader.version"));
    header->addWidget(m_version);
    progress->addLayout(header);
    m_stageTitle = boldLabel(20);
    m_stageTitle->setObjectName(QStringLiteral("loader.stage"));
    progress->addWidget(m_stageTitle);
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("loader.detail"));
    m_detail->setMinimumWidth(1);
    // Ignoring the text's own width keeps a long name from stretching the card; refresh() cuts the
    // text to the width given.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress->addWidget(m_detail);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("loader.progress"));
    // Thousandths, so the bar moves in finer steps than whole percents.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    progress->addWidget(m_bar);
    for (LoadStage stage : workingStages) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        StageRow parts{new AppIcon(AppIcons::check, 22), new BusySpinner(22), new QLabel, new QLabel};
        parts.circle->setFixedSize(22, 22);
        parts.title->setObjectName(QStringLiteral("loader.stage.") + QString::number(static_cast<int>(stage)));
        auto *mark = new QWidget;
        mark->setFixedSize(22, 22);
        auto *marks = new QStackedLayout(mark);
        // Only the chosen mark is visible, and a BusySpinner stops its timer when hidden, so
        // waiting rows cost no repaints.
        marks->setStackingMode(QStackedLayout::StackOne);
        marks->addWidget(parts.check);
        marks->addWidget(parts.spinner);
        marks->addWidget(parts.circle);
        row->addWidget(mark);
        row->addWidget(parts.title, 1);
        progress->addLayout(row);
        m_rows.push_back(parts);
    }

    // Failure view.
    m_failureView = new QWidget;
    auto *failure = new QVBoxLayout(m_failureView);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(12);
    auto *failureHeader = new QHBoxLayout;
    failureHeader->setSpacing(10);
    failureHeader->addWidget(new AppIcon(AppIcons::offline, 36));
    m_failureTitle = boldLabel(20);
    failureHeader->addWidget(m_failureTitle, 1);
    failure->addLayout(failureHeader);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("loader.error"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = makeButton(ButtonKind::outlined, QStringLiteral("loader.back"), QString());
    m_retry = makeButton(ButtonKind::filled, QStringLiteral("loader.retry"), QString());
    m_back->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Side by side at one height.
    m_back->setStyleSheet(
        QStringLiteral("min-height: %1px;").arg(themeOf(currentAppTheme()).filledButtonMinHeight - 16));
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_retry, 1);
    failure->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Goes back only when this screen is on top and can be popped, so a late click cannot
        // remove another screen.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this && navigator->canPop())
            navigator->pop();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The task is let go: it is already running, and start() checks for itself whether the
        // screen still exists.
        QCoro::Task<> again = start();
        (void)again;
    });

    // One view at a time; the card takes the size of the one shown.
    auto *views = new QWidget;
    auto *both = new QVBoxLayout(views);
    both->setContentsMargins(0, 0, 0, 0);
    both->addWidget(m_progressView);
    both->addWidget(m_failureView);
    m_failureView->hide();
    auto *card = new GlassCard(views, 24);
    card->setObjectName(QStringLiteral("loader.card"));
    card->setFixedWidth(460);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ArtBackground(QStringLiteral("assets/backgrounds/loader_bg.png"), content));

    retranslate();
    refresh();
    // Started once the screen exists; the run itself begins on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<> first = start();
        (void)first;
    });
}

LoaderScreen::~LoaderScreen() = default;

// Used for the first run and for each retry. Every await is followed by a check of self, because
// the screen may have been closed meanwhile and its members are gone then. A failure to get a
// loader ends in m_failure, which makes refresh() show the failure view with its retry button.
QCoro::Task<> LoaderScreen::start()
{
    QPointer<LoaderScreen> self(this);
    if (m_run) {
        // The old run is moved into the coroutine, so it stays alive until it has ended, even if
        // the screen closes during the wait. It is disconnected before it is cancelled, so its
        // closing signals cannot overwrite the state of the new run.
        std::unique_ptr<LoadRun> old = std::move(m_run);
        old->disconnect(this);
        old->cancel();
        QCoro::Task<> ending = old->ended();
        co_await std::move(ending);
        if (!self)
            co_return;
    }
    m_failure = nullptr;
    m_progress = LoadProgress{};
    refresh();

    std::optional<MasterDataLoader> loader;
    try {
        QCoro::Task<std::optional<MasterDataLoader>> asking = m_auth.loader();
        loader = co_await std::move(asking);
    } catch (...) {
        if (!self)
            co_return;
        m_failure = std::current_exception();
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    // No loader is treated as not signed in; an exception is made by hand so the case takes the
    // same path to the error text as a thrown one.
    if (!loader) {
        m_failure =
            std::make_exception_ptr(ApiException(QStringLiteral("invalid_token"), QStringLiteral("Not signed in")));
        refresh();
        co_return;
    }
    m_run = loader->run(m_configId);
    LoadRun *run = m_run.get();
    connect(run, &LoadRun::progressed, this, [this](const LoadProgress &progress) {
        m_progress = progress;
        refresh();
    });
    connect(run, &ProgressRun::finished, this, [this, run] { onFinished(run); });
}

// A failed run is shown as such; a run that is done and has reached the last stage moves on;
// anything else is left alone. The catalog is bumped before loaded() goes out, so listeners run
// after it.
void LoaderScreen::onFinished(LoadRun *run)
{
    if (run->outcome() == ProgressRun::Outcome::failed) {
        m_failure = run->failure();
        refresh();
        return;
    }
    if (run->outcome() != ProgressRun::Outcome::done || m_failure || m_progress.stage != LoadStage::done)
        return;
    if (m_bumpCatalog)
        m_bumpCatalog();
    Q_EMIT loaded();
    // The pause leaves the Ready text and the celebrating chef on view. The timer is tied to the
    // screen, so nothing happens if it is gone by then.
    QTimer::singleShot(m_options.readyPause, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->popToFirst();
    });
}

// Covers the texts that depend on the language alone; the stage title and the error come from
// refresh().
void LoaderScreen::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_productName->setText(l10n.text(QStringLiteral("Zarvo POS"), QStringLiteral("زارفو")));
    // The version number keeps its left-to-right order inside Arabic text.
    const QString version = AppInfo::fullVersion();
    m_version->setText(l10n.isEnglish() ? QStringLiteral("Version ") + version
                                        : QStringLiteral("الإصدار ") + ltr(version));
    m_failureTitle->setText(l10n.text(QStringLiteral("Loading failed"), QStringLiteral("فشل التحميل")));
    const QString back = l10n.text(QStringLiteral("Back"), QStringLiteral("رجوع"));
    const QString retry = l10n.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة"));
    m_back->setText(back);
    m_back->setAccessibleName(back);
    m_retry->setText(retry);
    m_retry->setAccessibleName(retry);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].title->setText(loadStageTitle(this, workingStages[i]));
}

// Sets the whole view from m_failure and m_progress, so repeated calls give the same picture. A
// failure wins over any stage.
void LoaderScreen::refresh()
{
    m_chef->setMood(m_failure                             ? ChefMood::sad
                    : m_progress.stage == LoadStage::done ? ChefMood::celebrating
                                                          : ChefMood::cooking);
    if (m_failure) {
        m_error->setText(errorText(AppLocalizations::of(this), m_failure));
        m_progressView->hide();
        m_failureView->show();
        return;
    }
    m_failureView->hide();
    m_progressView->show();
    m_stageTitle->setText(loadStageTitle(this, m_progress.stage));
    // A blank keeps the line's height when there is no label, so the rows below do not jump.
    const QString label = m_progress.label.isEmpty() ? QStringLiteral(" ") : m_progress.label;
    // Before the first layout the width may be tiny; 40 pixels is the least it is cut to.
    m_detail->setText(m_detail->fontMetrics().elidedText(label, Qt::ElideRight, std::max(m_detail->width(), 40)));
    m_detail->setToolTip(m_progress.label);
    // Clamped before scaling: 0.4567 becomes 457, and anything over 1 stops at 1000.
    m_bar->setValue(qRound(std::clamp(m_progress.overall(), 0.0, 1.0) * 1000));
    const int current = static_cast<int>(m_progress.stage);
    const QColor ink = themeOf(currentAppTheme()).colors.onSurface;
    // 115 of 255 is about 45 %, the same strength as the title's style below.
    const QColor dim(ink.red(), ink.green(), ink.blue(), 115);
    const QString dimStyle =
        QStringLiteral("color: rgba(%1, %2, %3, 45%);").arg(ink.red()).arg(ink.green()).arg(ink.blue());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        StageRow &row = m_rows[i];
        const int stage = static_cast<int>(workingStages[i]);
        // The cast relies on the constructor: adding the marks to the stack made the small mark
        // widget their parent, and its layout is that stack.
        auto *marks = static_cast<QStackedLayout *>(row.check->parentWidget()->layout());
        // During saving the first two rows are ticked, the third spins and the fourth shows a
        // circle. This rests on the enumerators rising in the order of workingStages.
        if (stage < current || m_progress.stage == LoadStage::done)
            marks->setCurrentWidget(row.check);
        else if (stage == current)
            marks->setCurrentWidget(row.spinner);
        else
            marks->setCurrentWidget(row.circle);
        const bool later = stage > current;
        if (later)
            row.circle->setPixmap(emptyCircle(22, dim));
        // Stages still to come are dimmed.
        row.title->setStyleSheet(later ? dimStyle : QString());
    }
}

void LoaderScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
}

void LoaderScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The chef: at most 460 wide and 42 % of the height, in his own proportions (420 x 300).
    const int height = std::min(qRound(460 / 1.4), qRound(this->height() * 0.42));
    // A screen 600 high gives 252, so the chef is 353 by 252; the width follows from the height,
    // and the height never drops below 1.
    m_chef->setFixedSize(qRound(height * 1.4), std::max(height, 1));
    refresh();
}

} // namespace zarvo
