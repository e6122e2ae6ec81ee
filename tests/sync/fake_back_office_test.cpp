#include "sync/odoo_api.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

TEST(FakeBackOffice, HeldPollAnswersWhenAnAnswerIsQueued)
{
    FakeBackOffice fake;
    fake.setHoldChannel(true);
    const OdooApi api(fake.address(), fake.credentials().deviceToken);
    // Queued once the poll is held (a turn of the event loop after it arrived). Were the poll not woken by
    // it, it would answer the standing state when its 20 seconds are up.
    fake.whenRequested([&fake](const test::RecordedRequest &) {
        QTimer::singleShot(0, &fake, [&fake] { fake.queueChannelAnswer(Json{{"control", {{"version", 4}}}}); });
    });
    const Json answer = runTask(api.channel(true, 0, 20, std::nullopt, ""), 60s);
    EXPECT_EQ(answer["control"]["version"], 4);
    fake.whenRequested({});

    // Queue used up: the standing state, at once for a poll that asks for no hold.
    EXPECT_EQ(runTask(api.channel(true, 0, 0, std::nullopt, ""))["control"]["version"], 0);
}

TEST(FakeBackOffice, UnsignedRequestsAreRefusedAndEveryRequestIsRecorded)
{
    FakeBackOffice fake;
    const auto failure = test::failureOf<ApiException>(OdooApi(fake.address()).load(1));
    EXPECT_EQ(failure.code(), QStringLiteral("invalid_token"));
    EXPECT_EQ(failure.status(), 401);
    ASSERT_EQ(fake.requestsTo("/load").size(), 1u);
    EXPECT_EQ(fake.requestsTo("/load").front().json(), Json({{"config_id", 1}}));
    EXPECT_EQ(fake.requests().size(), 1u);
}

} // namespace
} // namespace zarvo
