/*
 * Holds what the till tells the back office about its present state: the current screen and the
 * conditions that block it. Both notifiers build a complete new value and publish it, and the
 * toServerJson() methods give the form that is sent.
 */
#include "sync/live_state.h"

#include "base/wire_time.h"

#include <algorithm>

namespace zarvo {

Json UiSnapshot::toServerJson() const
{
    Json json = {{"screen", screen}};
    // Without an open order the member is left out, not sent as null.
    if (orderUuid)
        json["order_uuid"] = *orderUuid;
    json["updated_at"] = wireTime(updatedAt);
    return json;
}

LiveBlock LiveBlock::openOrders(const QString &orderName, const DateTime &now)
{
    // The order name becomes the detail and so part of the key: two open orders give two blocks.
    return LiveBlock{QStringLiteral("open_orders"), orderName, QStringLiteral("close_session"),
                     QStringList{QStringLiteral("cancel_order"), QStringLiteral("force_close_session")}, now};
}

Json LiveBlock::toServerJson() const
{
    Json json = {{"code", code}};
    if (!detail.isEmpty())
        json["detail"] = detail;
    json["action"] = action;
    Json list = Json::array();
    for (const QString &resolution : resolutions)
        list.push_back(resolution);
    json["resolutions"] = std::move(list);
    json["since"] = wireTime(since);
    return json;
}

UiSnapshotNotifier::UiSnapshotNotifier(LocalClock clock)
    : StateNotifier(UiSnapshot{QStringLiteral("app"), std::nullopt, clock()}), m_clock(std::move(clock))
{
}

void UiSnapshotNotifier::set(const QString &screen, std::optional<QString> orderUuid)
{
    publish(UiSnapshot{screen, std::move(orderUuid), m_clock()});
}

void BlocksNotifier::raise(const LiveBlock &block)
{
    std::vector<LiveBlock> blocks = state();
    const auto same = std::find_if(blocks.begin(), blocks.end(),
                                   [&block](const LiveBlock &raised) { return raised.key() == block.key(); });
    // The whole block is replaced, "since" included, so raising a condition again restarts its
    // time.
    if (same != blocks.end())
        *same = block;
    else
        blocks.push_back(block);
    publish(std::move(blocks));
}

void BlocksNotifier::clear()
{
    publish({});
}

} // namespace zarvo
