#pragma once

#include "data/live.h"
#include "sync/notices.h"
#include "ui/home/home_timer.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QUrl;

namespace zarvo {

class AppScope;

namespace notice_text {
// One run of a notice's message: its text and whether it is bold.
struct Run {
    QString text;
    bool bold = false;
    bool operator==(const Run &) const = default;
};
// The message split at every "**": the pieces at odd places are bold, empty pieces are dropped, so an unpaired
// "**" makes the rest bold.
std::vector<Run> runs(const QString &message);
// "#RRGGBB" or "AARRGGBB" (with or without "#", blanks around ignored) as a colour; none for anything else.
std::optional<QColor> hexColor(const QString &text);
// The card's background and text colours for the notice's style under a dark or light theme.
std::pair<QColor, QColor> colors(const Notice &notice, bool dark);
// Whether the bar may open the link: http and https only.
bool isOpenableLink(const QString &link);
// The notice's text as rich text (the title in bold and two blanks, then the message's runs) that fits in
// `maxLines` lines of `width` pixels in `font`; a longer text is cut and ends with "…".
QString fittedHtml(const Notice &notice, const QFont &font, int width, int maxLines);
} // namespace notice_text

// The back office's notices in the till home's app bar: one at a time, the next every `period`, with its colours,
// icon, link, a "<n>/<m>" step to the next and, for dismissible notices, a button that hides it for good on this
// till. Takes no space while there is no notice.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    NoticeBar(AppScope &scope, std::chrono::milliseconds period, HomeTickers tickers = {}, QWidget *parent = nullptr);
    ~NoticeBar() override;

    // What opens a link; the platform's opener unless replaced.
    void setLinkOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

    // The notice on the card, if any.
    std::optional<Notice> shown() const;
    int counter() const { return m_counter; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick();
    void refresh();
    void next();
    void openLink();
    void dismiss();
    void fitText();

    AppScope &m_scope;
    std::function<bool(const QUrl &)> m_opener;
    LivePtr<std::vector<Notice>> m_notices;
    std::unique_ptr<Ticker> m_ticker;
    int m_counter = 0;
    std::optional<Notice> m_shown;
    QString m_shownKey;

    QFrame *m_card;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_link;
    QPushButton *m_next;
    QPushButton *m_dismiss;
    QWidget *m_dismissGap;
    QPointer<QPropertyAnimation> m_slide;
};

} // namespace zarvo
