#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zarvo {

// A press acts only on what the person could have seen where it lands. Whatever comes into view (a widget shown: a
// page of any stack, a window, a popup, the lock screen's pad, a list's rows made after its first frame, a message
// floating over the window, and such a message again where it moves) takes no press until it has been drawn and
// then in view for `kSeeingTime`; nor does it take a press of a series that began before it came: presses at one
// spot, each within `kSeriesGap` of the one before and within `kFingerWidth` of it (a bounce, a double tap, a dish
// tapped again and again). A press elsewhere, or at that spot after a pause, starts a series of its own. What is
// not judged: a widget that only changes (its text, its colour, enabled), moves inside its layout or scrolls into
// sight, keys and scans.
//
// A press is judged where it reaches the program's window, before Qt hands it to the widget under it: a press that
// goes nowhere moves no focus (nor a dialog's default button), and the moves, the release and the double-click of
// its button go nowhere too. A press that began on a control before a change keeps going to that control (the
// window's grab of a held button). The times are those of the input events' own stamps, compared with the moment
// of a first frame in the same clock. A dialog's closing brings the window under it into view again.
//
// One guard runs while the root view lives (it makes it); a second one does nothing.
class PressGuard : public QObject {
    Q_OBJECT
public:
    // A person sees a new screen and answers it no sooner than about a quarter of a second after it appears; a
    // finger's double tap or bounce comes 60 to 200 ms after the first press, while the next screen takes a tenth
    // of a second or more to be drawn.
    static constexpr std::chrono::milliseconds kSeeingTime{250};
    // A finger that taps one spot again and again without looking (a double tap or a bounce 60 to 200 ms apart, a
    // dish added again and again every 350 ms) keeps well within a second; one that answers something new there
    // pauses to look, a second or more.
    static constexpr std::chrono::milliseconds kSeriesGap{1000};
    // A finger's pad is 8 to 10 mm wide and the taps of a series land within it; 10 mm on a till's screen (96 to
    // 110 dots an inch) is about 40 pixels.
    static constexpr int kFingerWidth = 40;

    // "Now" in the clock of the input events' time stamps, in milliseconds.
    using Clock = std::function<std::uint64_t()>;

    explicit PressGuard(QObject *parent = nullptr);
    ~PressGuard() override;

    // The guard that runs, else null.
    static PressGuard *running();

    // Marks a message that floats over the window: it comes into view again wherever it moves.
    static void markAsFloating(QWidget *message);

    // The clock first frames are stamped with. By default it is learnt from the input events themselves: the
    // stamp of a recent event that reached the program at once, plus the time passed since. Tests hand in their
    // own; none brings the default back.
    static void setClock(Clock clock);
    // The stamp of the newest pointer event the guard heard, standing still between events (a clock for tests
    // whose events carry a counter of their own).
    static std::uint64_t newestStamp();

    // Whether a press stamped `stamp` on `widget` would be taken now, as the first of a series.
    bool takes(const QWidget *widget, std::uint64_t stamp) const;
    // The moment from which `widget` and everything holding it are in view (the latest first frame among them),
    // none while one of them is not drawn yet.
    std::optional<std::uint64_t> inViewSince(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zarvo
