#pragma once

#include "base/date_time.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace zarvo {

// Tells a barcode scanner (a keyboard that types a code's characters very fast and ends with Enter) apart from a
// person typing, by the gaps between key-downs: a code is the characters typed since the last gap of more than
// 60 ms, at least 4 of them, ended by Enter.
class BarcodeBuffer {
public:
    static constexpr std::int64_t maxGapMicros = 60'000;
    static constexpr int minLength = 4;

    // One key-down at `nowMicros`. `text` is what the key types. Returns the code when this Enter completes one.
    std::optional<QString> keyDown(int key, const QString &text, std::int64_t nowMicros);
    // Whether a key-down at `nowMicros` would still belong to the burst of the last one.
    bool follows(std::int64_t nowMicros) const;

    const QString &buffer() const { return m_buffer; }
    // Whether the last key-down found nothing collected: a code, if one follows, starts with it.
    bool startedBurst() const { return m_startedBurst; }
    // Of the code the last Enter completed: the mean time between its key-downs, from the first key-down of the
    // burst to that Enter.
    std::int64_t meanGapMicros() const { return m_meanGap; }

private:
    QString m_buffer;
    std::optional<std::int64_t> m_lastKeyDown;
    std::int64_t m_burstStart = 0;
    int m_burstKeys = 0;
    bool m_startedBurst = false;
    std::int64_t m_meanGap = 0;
};

// One key-down as the scanner counts it: its key, what it types, and when it was pressed.
struct ScannedKey {
    int key = 0;
    QString text;
    std::int64_t micros = 0;
};

// A completed code as the scanner saw it.
struct ScannedCode {
    QString code;
    // The mean time between its key-downs, Enter included.
    std::int64_t meanGapMicros = 0;
};

// Watches every key of the application, whatever control has the focus, while it exists, and reports each scanned
// code. The characters of a scan still reach the focused control; the ending Enter of a code does not.
//
// Each key is timed by its own event's time stamp, when it was pressed, so that a moment the program spends
// elsewhere (a redraw, a filter) never splits a burst; a key without one (made by the program) is timed by the
// clock. A key-down marked as auto-repeat is a held key's and counts for nothing, unless it comes within a burst
// right after a key-down of the same key: a scanner that types a character twice may release and press its key
// at the same instant, which the keyboard reports as auto-repeat.
class BarcodeScanner : public QObject {
    Q_OBJECT

public:
    BarcodeScanner(std::function<void(const QString &)> onScan, std::function<DateTime()> clock = DateTime::nowUtc,
                   QObject *parent = nullptr);
    // For whoever decides what a completed code is: `onCode` answers whether it was taken as a scan (only then is
    // its Enter withheld), `onKey` hears every key-down it counts and answers whether that key is withheld from the
    // focused control, and `onBurstStart` hears every key-down that starts a possible code; both before any
    // control receives that key.
    BarcodeScanner(std::function<bool(const ScannedCode &)> onCode, std::function<bool(const ScannedKey &)> onKey,
                   std::function<void()> onBurstStart, std::function<DateTime()> clock, QObject *parent = nullptr);
    ~BarcodeScanner() override;

    // Starts and stops listening; a new scanner listens at once.
    void setListening(bool listening);
    bool isListening() const { return m_listening; }

    // One key event as it arrives from the keyboard. Returns whether it was handled (a code's Enter).
    bool handleKey(const QKeyEvent &event);

private:
    std::function<bool(const ScannedCode &)> m_onCode;
    std::function<bool(const ScannedKey &)> m_onKey;
    std::function<void()> m_onBurstStart;
    std::function<DateTime()> m_clock;
    BarcodeBuffer m_buffer;
    bool m_listening = false;
    int m_lastKey = 0;
};

} // namespace zarvo
