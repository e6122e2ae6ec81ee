#pragma once

#include "base/date_time.h"
#include "base/json.h"
#include "data/state_notifier.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

// The screen the till shows now, and the order open on it. The back office sees it with every poll.
struct UiSnapshot {
    QString screen;
    std::optional<QString> orderUuid;
    // Local time.
    DateTime updatedAt;

    Json toServerJson() const;
    bool operator==(const UiSnapshot &) const = default;
};

// A condition the till cannot resolve by itself and for which the back office may act.
struct LiveBlock {
    QString code;
    // Which thing it concerns; may be empty.
    QString detail;
    // The till action that is blocked.
    QString action;
    // The remote commands that resolve it.
    QStringList resolutions;
    // Local time.
    DateTime since;

    // Closing the session failed because this order, with lines, is still open.
    static LiveBlock openOrders(const QString &orderName, const DateTime &now);

    // Two blocks with one key are the same condition.
    QString key() const { return code + QLatin1Char('|') + detail; }
    Json toServerJson() const;
    bool operator==(const LiveBlock &) const = default;
};

using LocalClock = std::function<DateTime()>;

// The current screen, as the till screens set it; starts as "app" until a screen sets one.
class UiSnapshotNotifier : public StateNotifier<UiSnapshot> {
public:
    explicit UiSnapshotNotifier(LocalClock clock = &DateTime::nowLocal);

    void set(const QString &screen, std::optional<QString> orderUuid = std::nullopt);

private:
    LocalClock m_clock;
};

// The blocks the till has raised, in the order raised.
class BlocksNotifier : public StateNotifier<std::vector<LiveBlock>> {
public:
    BlocksNotifier() : StateNotifier(std::vector<LiveBlock>{}) {}

    // Replaces the block with the same key where it stands, or appends it.
    void raise(const LiveBlock &block);
    // Removes every block the till raises.
    void clear();
};

} // namespace zarvo
