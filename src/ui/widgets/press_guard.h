#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zarvo {

// A press acts only on what the person has seen. A screen (a page of the page stack or of a gate, every window)
// that came into view takes no press until it has been drawn and then in view for `kSeeingTime`: a press whose own
// time stamp is earlier goes nowhere, nor do the moves and the release of its button. A double tap on a table, on
// "New bill" or on a button that opens a dialog thus never lands on what came up under the finger. The times are
// those of the input events' own stamps, compared with the moment of the screen's first frame in the same clock.
// A press that began on a control before the change keeps going to that control (the window's grab of a held
// button). Keys and scans are not judged here. A dialog's closing brings the window under it into view again.
//
// One guard runs while the root view lives (it makes it); a second one does nothing.
class PressGuard : public QObject {
    Q_OBJECT
public:
    // A person sees a new screen and answers it no sooner than about a quarter of a second after it appears; a
    // finger's double tap or bounce comes 60 to 200 ms after the first press, while the next screen takes a tenth
    // of a second or more to be drawn.
    static constexpr std::chrono::milliseconds kSeeingTime{250};

    // "Now" in the clock of the input events' time stamps, in milliseconds.
    using Clock = std::function<std::uint64_t()>;

    explicit PressGuard(QObject *parent = nullptr);
    ~PressGuard() override;

    // The guard that runs, else null.
    static PressGuard *running();

    // Marks a page as a screen of its own: one that comes into view when shown (pages of the page stack and of the
    // gates; windows always are).
    static void markAsScreen(QWidget *page);

    // The clock first frames are stamped with. By default it is learnt from the input events themselves: the
    // stamp of a recent event that reached the program at once, plus the time passed since. Tests hand in their
    // own; none brings the default back.
    static void setClock(Clock clock);
    // The stamp of the newest pointer event the guard heard, standing still between events (a clock for tests
    // whose events carry a counter of their own).
    static std::uint64_t newestStamp();

    // Whether a press stamped `stamp` on `widget` would be taken now.
    bool takes(const QWidget *widget, std::uint64_t stamp) const;
    // The moment from which every screen holding `widget` is in view (the latest first frame among them), none while
    // one of them is not drawn yet.
    std::optional<std::uint64_t> inViewSince(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zarvo
