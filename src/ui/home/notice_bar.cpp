/*
 * Shows one of the back office's notices at a time as a coloured card, cuts its text to two lines
 * and steps through the list by timer or by hand. The helpers in notice_text work on values alone:
 * they split and measure text, choose colours and judge links. Both tick and next only move
 * m_counter; refresh turns it into a position in the live list, copies that notice into m_shown
 * and redraws the card from it. The link and hide buttons act on this copy, so they concern the
 * notice on the card even if the list has changed since.
 */
#include "ui/home/notice_bar.h"

#include "base/platform.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace zarvo {

namespace notice_text {

std::vector<Run> runs(const QString &message)
{
    std::vector<Run> result;
    const QStringList pieces = message.split(u"**"_qs);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // An empty piece is skipped but still counted by i, which keeps the bold places right:
        // "**Now** open" splits into "", "Now" and " open", and "Now" at place 1 is bold.
        if (pieces[i].isEmpty())
            continue;
        result.push_back(Run{pieces[i], i % 2 == 1});
    }
    return result;
}

std::optional<QColor> hexColor(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    // One "#" at most has been taken off by now, so "##12345" has six characters left but fails
    // the digit check below.
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    // toUInt takes a sign and blanks; only hexadecimal digits are a colour.
    for (const QChar c : digits)
        if (!isxdigit(c.toLatin1()))
            ok = false;
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha, so the colour is made opaque: "1B5E20" becomes 0xFF1B5E20.
    if (digits.size() == 6)
        return QColor::fromRgb(0xFF000000u | value);
    // With eight digits the first two are the alpha: "80FF0000" is a half-transparent red.
    return QColor::fromRgba(value);
}

// Danger and custom look the same in both themes; the other styles have a pair for each. An
// unknown or empty style ends at the blue pair of the last line.
std::pair<QColor, QColor> colors(const Notice &notice, bool dark)
{
    const QColor white(0xFFFFFFFFu);
    const QString &style = notice.style;
    if (style == u"success"_qs)
        return dark ? std::pair{QColor(0xFF1B5E20u), white} : std::pair{QColor(0xFFE8F5E9u), QColor(0xFF1B5E20u)};
    if (style == u"warning"_qs)
        return dark ? std::pair{QColor(0xFF8D5A00u), white} : std::pair{QColor(0xFFFFF3CDu), QColor(0xFF6D4C00u)};
    if (style == u"danger"_qs)
        return {QColor(0xFFD32F2Fu), white};
    // Each colour falls back on its own, so a custom notice with a readable background and an
    // unreadable text colour keeps its background and gets white text.
    if (style == u"custom"_qs)
        return {hexColor(notice.background).value_or(QColor(0xFF37474Fu)), hexColor(notice.color).value_or(white)};
    return dark ? std::pair{QColor(0xFF0D47A1u), white} : std::pair{QColor(0xFFE3F2FDu), QColor(0xFF0D47A1u)};
}

bool isOpenableLink(const QString &link)
{
    // The host must be there as well as the scheme, so a bare "https:" is refused, as is a "file:"
    // link.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_qs || scheme == u"https"_qs);
}

namespace {

// The lines `html` takes at `width` in `font`.
int linesOf(const QString &html, const QFont &font, int width)
{
    QTextDocument document;
    document.setDefaultFont(font);
    // The document's own margin would take from the width and make lines break earlier than in the
    // label.
    document.setDocumentMargin(0);
    document.setHtml(html);
    document.setTextWidth(width);
    (void)document.size(); // lays the text out
    int lines = 0;
    // Each paragraph is a block with its own layout, so the lines of all blocks are added up.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    return lines;
}

// The first `length` characters of the notice's text as rich text, followed by `tail`.
QString htmlPrefix(const Notice &notice, qsizetype length, const QString &tail)
{
    // `length` is what is left to take and shrinks with each piece. With a title of 4 characters
    // and a length of 7, the title leaves 3, the gap takes 2, and the message gives its first
    // character.
    QString html;
    const auto take = [&](const QString &text, bool bold) {
        // Cut first, escaped after: the other way round a cut could fall inside an entity such as
        // "&amp;" and show its remains.
        const QString piece = text.left(length).toHtmlEscaped();
        length -= std::min(length, text.size());
        if (!piece.isEmpty())
            html += bold ? u"<b>"_qs + piece + u"</b>"_qs : piece;
    };
    if (!notice.title.isEmpty()) {
        take(notice.title, true);
        if (length > 0)
            html += u"&nbsp;&nbsp;"_qs;
        length -= std::min<qsizetype>(length, 2);
    }
    for (const Run &run : runs(notice.message))
        take(run.text, run.bold);
    return html + tail;
}

} // namespace

QString fittedHtml(const Notice &notice, const QFont &font, int width, int maxLines)
{
    // Counted as htmlPrefix counts, with 2 for the gap after a title; if the two differ, the
    // "full" text loses its end.
    qsizetype total = notice.title.isEmpty() ? 0 : notice.title.size() + 2;
    for (const Run &run : runs(notice.message))
        total += run.text.size();
    const QString full = htmlPrefix(notice, total, QString());
    // Without a width there is nothing to measure against, so the text stays whole.
    if (width <= 0 || linesOf(full, font, width) <= maxLines)
        return full;
    // The longest start that fits with the ellipsis after it.
    qsizetype fits = 0, tooLong = total;
    // Halves the range between a length taken to fit and one known to be too long, until they are
    // neighbours. From 0 and 100 it tries 50; if that fits, 75, and so on. Length 0, the ellipsis
    // alone, is never measured and is the result when nothing longer fits.
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (linesOf(htmlPrefix(notice, middle, u"…"_qs), font, width) <= maxLines)
            fits = middle;
        else
            tooLong = middle;
    }
    return htmlPrefix(notice, fits, u"…"_qs);
}

} // namespace notice_text

namespace {

// The drawing coordinates in noticeIcon are laid out for a square of this size, and the icon label
// is fixed to it.
constexpr int kIconSize = 24;

// The notice's picture, drawn in lines of the text colour so it reads on the card like the text; a null pixmap
// for "none".
QPixmap noticeIcon(const QString &icon, const QColor &color, qreal ratio)
{
    if (icon == u"none"_qs)
        return {};
    // The pixmap has real screen pixels while the painter keeps working in 24 units: at a ratio of
    // 2 it is 48 pixels wide.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (icon == u"update"_qs) {
        // An arrow down into a screen.
        painter.drawRoundedRect(QRectF(3, 12, 18, 9), 2, 2);
        painter.drawLine(QPointF(12, 3), QPointF(12, 15));
        painter.drawPolyline(QPolygonF({QPointF(8, 11), QPointF(12, 15), QPointF(16, 11)}));
    } else if (icon == u"payment"_qs) {
        // A card with its stripe.
        painter.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
        painter.drawLine(QPointF(3, 10), QPointF(21, 10));
        painter.drawLine(QPointF(6, 15), QPointF(10, 15));
    } else if (icon == u"megaphone"_qs) {
        painter.drawPolygon(
            QPolygonF({QPointF(4, 9), QPointF(9, 9), QPointF(19, 4), QPointF(19, 20), QPointF(9, 15), QPointF(4, 15)}));
        painter.drawLine(QPointF(8, 15), QPointF(10, 21));
    } else if (icon == u"warning"_qs) {
        painter.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // The dot is filled without an outline; the 2-unit pen would make it about twice as wide.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 17.5), 1.3, 1.3);
    } else if (icon == u"gift"_qs) {
        painter.drawRect(QRectF(3.5, 9.5, 17, 11));
        painter.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 20.5));
        painter.drawEllipse(QRectF(7, 4, 5, 5.5));
        painter.drawEllipse(QRectF(12, 4, 5, 5.5));
    } else {
        // The information sign: a ring with an "i".
        painter.drawEllipse(QRectF(2, 2, kIconSize - 4, kIconSize - 4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(kIconSize / 2.0 - 1.5, 6, 3, 3));
        painter.drawRoundedRect(QRectF(kIconSize / 2.0 - 1.5, 10.5, 3, 8), 1, 1);
    }
    return pixmap;
}

} // namespace

NoticeBar::NoticeBar(AppScope &scope, std::chrono::milliseconds period, HomeTickers tickers, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_notices(scope.notices()),
      m_ticker(tickers ? tickers() : std::make_unique<TimerTicker>())
{
    setObjectName(u"notice.bar"_qs);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new QFrame;
    m_card->setMaximumWidth(640);
    m_card->setAutoFillBackground(false);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_card->setGraphicsEffect(shadow);
    outer->addWidget(m_card);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 6, 8, 6);
    row->setSpacing(10);
    m_icon = new QLabel;
    m_icon->setObjectName(u"notice.icon"_qs);
    m_icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(m_icon);
    m_text = new QLabel;
    m_text->setObjectName(u"notice.text"_qs);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Also the width fitText measures with while the label has none yet.
    m_text->setMinimumWidth(240);
    row->addWidget(m_text, 1);
    m_link = new QPushButton;
    m_link->setObjectName(u"notice.link"_qs);
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QPushButton::clicked, this, &NoticeBar::openLink);
    row->addWidget(m_link);
    m_next = new QPushButton;
    m_next->setObjectName(u"notice.next"_qs);
    m_next->setFlat(true);
    m_next->setLayoutDirection(Qt::LeftToRight);
    connect(m_next, &QPushButton::clicked, this, &NoticeBar::next);
    row->addWidget(m_next);
    m_dismiss = new QPushButton(u"✕"_qs);
    m_dismiss->setObjectName(u"notice.dismiss"_qs);
    m_dismiss->setFlat(true);
    m_dismiss->setFixedSize(32, 32);
    connect(m_dismiss, &QPushButton::clicked, this, &NoticeBar::dismiss);
    row->addWidget(m_dismiss);
    // Stands in for the hide button on notices that cannot be dismissed; refresh shows exactly one
    // of the two.
    m_dismissGap = new QWidget;
    m_dismissGap->setFixedWidth(8);
    row->addWidget(m_dismissGap);

    connect(m_notices.get(), &LiveBase::changed, this, &NoticeBar::refresh);
    // The callback holds a bare `this`, so the destructor stops the ticker before the members go.
    m_ticker->start(period, [this] { tick(); });
    refresh();
}

NoticeBar::~NoticeBar()
{
    m_ticker->stop();
}

std::optional<Notice> NoticeBar::shown() const
{
    return m_shown;
}

void NoticeBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The button labels depend on the language and the card's colours on the theme, and both are
    // set in refresh.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
}

void NoticeBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void NoticeBar::fitText()
{
    if (!m_shown)
        return;
    // At most two lines; the label has its width once the bar is laid out.
    const int width = m_text->width() > 0 ? m_text->width() : m_text->minimumWidth();
    // Cut anew from the whole notice, not from the label's present text, so a bar that grows wider
    // gets back the words it had lost.
    m_text->setText(notice_text::fittedHtml(*m_shown, m_text->font(), width, 2));
}

void NoticeBar::tick()
{
    // The turn stands still while the bar cannot be seen, so the same notice is there when it
    // comes back.
    if (!isVisible())
        return;
    ++m_counter;
    refresh();
}

void NoticeBar::next()
{
    const auto &list = m_notices->current();
    if (!list || list->empty())
        return;
    const int count = static_cast<int>(list->size());
    // Brings the counter back into the list before stepping: with 3 notices and a counter of 7 the
    // position is 1 and the counter becomes 2. The ticker is not restarted, so the notice stepped
    // to may stay for less than a full period.
    m_counter = ((m_counter % count) + count) % count + 1;
    refresh();
}

void NoticeBar::refresh()
{
    const auto &list = m_notices->current();
    if (!list || list->empty()) {
        // With the key cleared as well, the next notice to arrive counts as the first and appears
        // without an animation.
        m_shown.reset();
        m_shownKey.clear();
        hide();
        return;
    }
    const int count = static_cast<int>(list->size());
    // The counter may lie beyond the list, which can shrink at any time: a counter of 5 gives
    // position 2 of 3 notices, but position 1 once only 2 are left.
    const int position = ((m_counter % count) + count) % count;
    const Notice &notice = (*list)[static_cast<std::size_t>(position)];
    m_shown = notice;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const auto [background, foreground] = notice_text::colors(notice, appThemeInForce().colors.dark);
    m_card->setObjectName(u"notice."_qs + QString::number(notice.id));
    // The card's name holds a dot, which a style sheet would read as the start of a class, so it
    // is escaped in the selector.
    m_card->setStyleSheet(
        u"QFrame#%1 { background: %2; border-radius: 14px; } QFrame#%1 QLabel { color: %3; background: transparent; }"
        " QFrame#%1 QPushButton { color: %3; background: transparent; border: none; font-weight: bold; }"
        " QFrame#%1 QPushButton#notice\\.link { text-decoration: underline; }"_qs.arg(
            m_card->objectName().replace(u'.', u"\\."_qs), background.name(QColor::HexArgb),
            foreground.name(QColor::HexArgb)));
    const QPixmap icon = noticeIcon(notice.icon, foreground, devicePixelRatioF());
    m_icon->setPixmap(icon);
    m_icon->setVisible(!icon.isNull());
    // Set before fitText, which measures the text in the label's own font.
    QFont font = m_text->font();
    font.setPixelSize(14);
    m_text->setFont(font);
    fitText();
    // The whole text, even when the card shows only its start.
    m_text->setAccessibleName(notice.title.isEmpty() ? notice.message : notice.title + u"  "_qs + notice.message);
    const QString label = notice.linkLabel.isEmpty() ? l10n.text(u"Open"_qs, u"فتح"_qs) : notice.linkLabel;
    m_link->setText(label);
    m_link->setAccessibleName(label);
    m_link->setVisible(!notice.linkUrl.isEmpty());
    const QString counter = QString::number(position + 1) + u'/' + QString::number(count);
    m_next->setText(counter);
    m_next->setAccessibleName(counter);
    m_next->setVisible(count >= 2);
    const QString hide = l10n.text(u"Hide"_qs, u"إخفاء"_qs);
    m_dismiss->setToolTip(hide);
    m_dismiss->setAccessibleName(hide);
    m_dismiss->setVisible(notice.dismissible);
    m_dismissGap->setVisible(!notice.dismissible);
    show();
    // A new notice (or a new version of it) fades in.
    if (notice.dismissKey() != m_shownKey) {
        // An empty key means no notice was on the card before; it simply appears. A refresh with
        // an unchanged key, after a language change for instance, does not animate either.
        const bool first = m_shownKey.isEmpty();
        m_shownKey = notice.dismissKey();
        if (!first) {
            // The card slides down into place from 30 % of its height above while its contents fade in.
            if (m_slide)
                m_slide->stop(); // a slide under way ends where the layout put the card
            // Lays the bar out with the new texts now; otherwise the slide would aim at a place
            // that is out of date.
            layout()->invalidate();
            layout()->activate();
            const QPoint place = m_card->pos();
            auto *slide = new QPropertyAnimation(m_card, "pos", m_card);
            m_slide = slide;
            slide->setDuration(350);
            // A card 40 pixels high starts 12 pixels above its place.
            slide->setStartValue(place - QPoint(0, qRound(0.3 * m_card->height())));
            slide->setEndValue(place);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
            // A widget holds a single graphics effect and the card's is its shadow, so the fade is
            // put on the text. Setting it deletes the text's former effect, along with the
            // animation that is its child.
            auto *fade = new QGraphicsOpacityEffect(m_text);
            m_text->setGraphicsEffect(fade);
            auto *animation = new QPropertyAnimation(fade, "opacity", fade);
            animation->setDuration(350);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            animation->start();
        }
    }
}

void NoticeBar::openLink()
{
    if (!m_shown)
        return;
    const QString link = m_shown->linkUrl;
    // Only web pages: a notice cannot make the till open a file or start another program.
    if (!notice_text::isOpenableLink(link)) {
        qWarning().noquote() << "Notice" << m_shown->id << ": link not opened (only http and https):" << link;
        return;
    }
    const QUrl url(link.trimmed());
    if (m_opener)
        m_opener(url);
    else
        m_scope.platform().openUrl(url);
}

void NoticeBar::dismiss()
{
    if (!m_shown)
        return;
    try {
        // The card is not touched here: it changes when the live list reports a change. If storing
        // fails, the notice stays and the button can be pressed again.
        Notices::dismiss(m_scope.database(), *m_shown);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Notice: cannot store the dismissal:" << failure.what();
    }
}

} // namespace zarvo
