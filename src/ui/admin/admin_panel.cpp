/*
 * Shows the admin screen: a rail of section entries beside one page, over a background picture
 * that follows the theme. The current section drives both halves: a change of section rebuilds the
 * rail and then replaces the page, whose picture fades out above the new one. Requests to leave a
 * page, whether by an entry, the back button, the back keys or the window's close button, go
 * through one gate that runs the requested step at once or after the question about unsaved work.
 * The answer arrives later, so what the gate relies on is checked again after each wait.
 */
#include "ui/admin/admin_panel.h"

#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "root/app_scope.h"
#include "ui/admin/admin_page.h"
#include "ui/admin/admin_pages.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The rail's slightly translucent surface, with a hairline on the side of the page.
class RailSurface : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &colors = appThemeInForce().colors;
        QPainter painter(this);
        QColor fill = colors.surface;
        fill.setAlphaF(0.88f);
        painter.fillRect(rect(), fill);
        // A theme may leave the outline colour unset; the text colour then stands in for it.
        QColor edge = colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onSurface;
        edge.setAlphaF(0.6f);
        // The page lies to the right of the rail in left-to-right layouts, so at a width of 250
        // the line is drawn at x = 249; in right-to-left layouts it is drawn at x = 0.
        const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - 1;
        painter.fillRect(QRect(x, 0, 1, height()), edge);
    }
};

// A hairline in the theme's outline colour.
class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), appThemeInForce().colors.outlineVariant);
    }
};

// One entry of the rail: the section's icon and label; the current one highlighted, with a bold label.
QPushButton *makeEntry(AdminSection section, const QString &label, bool selected)
{
    auto *entry = new QPushButton;
    entry->setObjectName(QStringLiteral("admin.nav.") + adminSectionName(section));
    // The button has no text of its own, as the label is a child widget, so assistive tools need
    // the name set here.
    entry->setAccessibleName(label);
    entry->setProperty("kind", selected ? QStringLiteral("tonal") : QString());
    entry->setCursor(Qt::PointingHandCursor);
    entry->setFixedHeight(48);
    entry->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    auto *icon = new AppIcon(adminSectionIcon(section), 30);
    // Without this on the icon and the label, they would take the mouse events meant for the
    // button beneath them.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *text = new QLabel(label);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = text->font();
    font.setPixelSize(15);
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("background: transparent;"));
    // A long label (the Arabic "keyboard shortcuts") takes a second line rather than being cut.
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return entry;
}

QString backgroundAsset(bool dark)
{
    // The light picture is the one the till home shows.
    return dark ? QStringLiteral("assets/backgrounds/home_bg_dark.png")
                : QStringLiteral("assets/backgrounds/home_bg_light.png");
}

} // namespace

AdminPanel::AdminPanel(AppScope &scope, AdminSection first, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_current(first)
{
    setObjectName(QStringLiteral("admin.panel"));
    const AppLocalizations &l10n = AppLocalizations::of(&scope);

    const LivePtr<bool> retail = scope.retailMode();
    // A mode that is not known yet counts as not retail, so the rail lists every section until the
    // value arrives.
    m_retail = retail->current().value_or(false);
    connect(retail.get(), &LiveBase::changed, this, [this, retail] {
        m_retail = retail->current().value_or(false);
        buildRail();
    });

    // Both pictures are made now: a theme change only swaps them, since widgets must not come or go while the
    // application restyles every widget.
    m_lightBackground = new ArtBackground(backgroundAsset(false), nullptr, this);
    m_darkBackground = new ArtBackground(backgroundAsset(true), nullptr, this);
    showBackground();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new RailSurface;
    m_rail->setObjectName(QStringLiteral("admin.rail"));
    m_rail->setFixedWidth(kRailWidth);
    auto *rail = new QVBoxLayout(m_rail);
    rail->setContentsMargins(12, 18, 12, 16);
    rail->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 6, 0);
    header->setSpacing(12);
    header->addWidget(new AppIcon(AppIcons::logo, 44));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_name = new QLabel(l10n.text(QStringLiteral("Zarvo POS"), QStringLiteral("زارفو")));
    QFont bold = m_name->font();
    bold.setPixelSize(18);
    bold.setBold(true);
    m_name->setFont(bold);
    m_subtitle = new QLabel(l10n.text(QStringLiteral("Admin panel"), QStringLiteral("لوحة الإدارة")));
    m_subtitle->setProperty("kind", QStringLiteral("hint"));
    names->addWidget(m_name);
    names->addWidget(m_subtitle);
    header->addLayout(names, 1);
    rail->addLayout(header);
    rail->addSpacing(14);
    rail->addWidget(new Divider);
    rail->addSpacing(10);

    auto *entriesScroll = new QScrollArea;
    m_entriesScroll = entriesScroll;
    entriesScroll->setObjectName(QStringLiteral("admin.railEntries"));
    entriesScroll->setFrameShape(QFrame::NoFrame);
    entriesScroll->setWidgetResizable(true);
    entriesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    entriesScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    entriesScroll->viewport()->setAutoFillBackground(false);
    auto *entries = new QWidget;
    entries->setObjectName(QStringLiteral("admin.entries"));
    entries->setStyleSheet(QStringLiteral("QWidget#admin\\.entries { background: transparent; }"));
    m_entries = new QVBoxLayout(entries);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(2);
    entriesScroll->setWidget(entries);
    // The entries alone take the spare height, so on a low window they scroll while the header and
    // the back button stay in view.
    rail->addWidget(entriesScroll, 1);
    rail->addSpacing(12);

    m_back = makeButton(ButtonKind::filled, QStringLiteral("admin.back"),
                        l10n.text(QStringLiteral("Back to selling"), QStringLiteral("العودة إلى البيع")));
    m_back->setIcon(QIcon(appIconPixmap(AppIcons::register_, 22, devicePixelRatioF())));
    m_back->setIconSize(QSize(22, 22));
    // The panel's route goes as the navigator's back action takes it, back to the till home.
    // Unsaved work on the page is asked about first.
    connect(m_back, &QPushButton::clicked, this, [this] { whenLeft([this] { Navigator::leave(this); }); });
    addBackKeys(this, [this] { whenLeft([this] { Navigator::leave(this); }); });
    rail->addWidget(m_back);

    row->addWidget(m_rail);
    m_pageArea = new QWidget;
    m_pageArea->setObjectName(QStringLiteral("admin.pageArea"));
    auto *pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pageArea, 1);

    // Both calls need the layouts made above. There is no earlier page at this point, so the first
    // one appears without a fade.
    buildRail();
    showPage();
}

void AdminPanel::buildRail()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_entries->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The buttons these pointers named have just been deleted.
    m_entryButtons.clear();
    // Label, highlight and click target are fixed when an entry is made, so a change of language,
    // mode or section is shown by making all entries anew.
    for (const AdminSection section : railSections(m_retail)) {
        QPushButton *entry = makeEntry(section, adminSectionLabel(l10n, section), section == m_current);
        connect(entry, &QPushButton::clicked, this, [this, section] { choose(section); });
        m_entries->addWidget(entry);
        // Qt shows a widget added to a visible parent's layout only from a queued call; this shows
        // it at once.
        entry->show();
        m_entryButtons[section] = entry;
    }
    m_entries->addStretch(1);
    revealCurrentEntry();
}

void AdminPanel::revealCurrentEntry()
{
    // The current section may have no entry: if the till turns to retail mode while the floors
    // page is open, that page stays but the rail no longer lists it.
    const auto entry = m_entryButtons.find(m_current);
    if (entry == m_entryButtons.end())
        return;
    // Once the rebuilt entries have their places.
    QPointer<QPushButton> button = entry->second;
    QPointer<QScrollArea> scroll = m_entriesScroll;
    // Another rebuild may delete the button before the timer fires, hence the guarded pointers.
    // The 8 keeps that many pixels free above or below the entry.
    QTimer::singleShot(0, this, [button, scroll] {
        if (button && scroll)
            scroll->ensureWidgetVisible(button, 0, 8);
    });
}

void AdminPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The top-level window is settled only once the panel is shown inside it. If the panel has
    // moved to another window, the filter moves along, so that the old window's closing no longer
    // asks here.
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    revealCurrentEntry();
}

bool AdminPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The window's close button asks about unsaved work as "Back to selling" does; once the work is saved or
    // discarded, the window closes after all.
    if (watched == m_window && event->type() == QEvent::Close && event->spontaneous()) {
        // Pages are known here only as QWidget; the cast gives null for a page that does not
        // implement `UnsavedWork`, and such a page lets the window close.
        auto *work = dynamic_cast<UnsavedWork *>(m_page);
        if (work && work->hasUnsavedWork()) {
            event->ignore();
            // This close() comes from code and so is not spontaneous: it passes the test above
            // without a second question, even if a page whose edits were discarded still reports
            // unsaved work.
            whenLeft([window = m_window] {
                if (window)
                    window->close();
            });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AdminPanel::choose(AdminSection section)
{
    if (section == m_current)
        return;
    // The section changes only inside the step, so "Stay" leaves rail and page as they were. It is
    // set first because the rail's highlight and the new page are both derived from it.
    whenLeft([this, section] {
        m_current = section;
        buildRail();
        showPage();
    });
}

void AdminPanel::whenLeft(std::function<void()> then)
{
    auto *work = dynamic_cast<UnsavedWork *>(m_page);
    if (!work || !work->hasUnsavedWork()) {
        // With nothing to lose the step runs before this method returns; otherwise it runs later
        // or not at all.
        then();
        return;
    }
    // While a question is open, a further request is dropped together with its step; the answer
    // applies to the first request alone.
    if (m_asking)
        return;
    m_asking = true;
    // What the coroutine needs is passed as parameters, which are copied into it and outlast the
    // lambda. `work` is a plain pointer into the page, so it may be used only after `page` has
    // been found alive.
    startAction(this,
                [](QPointer<AdminPanel> self, QPointer<QWidget> page, UnsavedWork *work,
                   std::function<void()> then) -> QCoro::Task<> {
                    const UnsavedChoice choice = co_await askAboutUnsavedWork(self);
                    if (!self)
                        co_return;
                    self->m_asking = false;
                    // The answer concerns the page that was asked about; if that page has gone or
                    // been replaced in the meantime, the step is not run.
                    if (choice == UnsavedChoice::stay || !page || self->m_page != page)
                        co_return;
                    if (choice == UnsavedChoice::save) {
                        const bool saved = co_await work->saveUnsavedWork();
                        // Saving can suspend as well, so panel and page are checked again. A
                        // failed save ends here and the page stays.
                        if (!self || !page || !saved || self->m_page != page)
                            co_return;
                    }
                    then();
                }(this, m_page, work, std::move(then)));
}

void AdminPanel::showPage()
{
    QWidget *old = m_page;
    m_page = makeAdminPage(m_current, m_scope);
    m_page->setProperty("adminSection", adminSectionName(m_current));
    m_pageArea->layout()->addWidget(m_page);
    if (!old)
        return;

    // The old page leaves at once with its state; its picture fades out above the new one.
    if (m_fading)
        delete m_fading;
    // The picture has to be taken while the old page still has its place and size; a page that is
    // not visible or has no area is replaced without a fade.
    if (old->isVisible() && !old->size().isEmpty()) {
        auto *picture = new QLabel(m_pageArea);
        picture->setPixmap(old->grab());
        // The picture is a child of the page area but not in its layout, so it is placed by hand
        // and does not push the new page aside.
        picture->setGeometry(old->geometry());
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *opacity = new QGraphicsOpacityEffect(picture);
        picture->setGraphicsEffect(opacity);
        auto *fade = new QPropertyAnimation(opacity, "opacity", picture);
        fade->setDuration(kFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The effect and the animation are children of the picture and go with it, and `m_fading`
        // then becomes null by itself.
        connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
        picture->show();
        picture->raise();
        fade->start();
        m_fading = picture;
    }
    // Hiding takes the old page out of the layout's reckoning at once, while its deletion waits
    // for the event loop, so calls still running in it can return first.
    old->hide();
    old->deleteLater();
}

void AdminPanel::showBackground()
{
    const bool dark = appThemeInForce().colors.dark;
    // The pictures are not in the panel's layout, so they are sized by hand to cover it and are
    // lowered to stay beneath the rail and the page.
    for (ArtBackground *background : {m_lightBackground, m_darkBackground}) {
        background->setGeometry(rect());
        background->lower();
    }
    m_darkBackground->setVisible(dark);
    m_lightBackground->setVisible(!dark);
}

void AdminPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showBackground();
}

void AdminPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // These texts were set as plain strings for one language and do not change by themselves. The
    // rail is rebuilt for the same reason.
    if (event->type() == QEvent::LanguageChange) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        m_name->setText(l10n.text(QStringLiteral("Zarvo POS"), QStringLiteral("زارفو")));
        m_subtitle->setText(l10n.text(QStringLiteral("Admin panel"), QStringLiteral("لوحة الإدارة")));
        const QString back = l10n.text(QStringLiteral("Back to selling"), QStringLiteral("العودة إلى البيع"));
        m_back->setText(back);
        m_back->setAccessibleName(back);
        buildRail();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        showBackground();
    }
}

} // namespace zarvo
