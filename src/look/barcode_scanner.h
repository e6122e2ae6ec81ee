#pragma once

#include "base/date_time.h"

#include <QObject>
#include <QString>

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

    const QString &buffer() const { return m_buffer; }

private:
    QString m_buffer;
    std::optional<std::int64_t> m_lastKeyDown;
};

// Watches every key of the application, whatever control has the focus, while it exists, and reports each scanned
// code. The characters of a scan still reach the focused control; the ending Enter of a code does not.
class BarcodeScanner : public QObject {
    Q_OBJECT

public:
    BarcodeScanner(std::function<void(const QString &)> onScan, std::function<DateTime()> clock = DateTime::nowUtc,
                   QObject *parent = nullptr);
    ~BarcodeScanner() override;

    // Starts and stops listening; a new scanner listens at once.
    void setListening(bool listening);
    bool isListening() const { return m_listening; }

    // One key event as it arrives from the keyboard. Returns whether it was handled (a code's Enter).
    bool handleKey(const QKeyEvent &event);

private:
    std::function<void(const QString &)> m_onScan;
    std::function<DateTime()> m_clock;
    BarcodeBuffer m_buffer;
    bool m_listening = false;
};

} // namespace zarvo
