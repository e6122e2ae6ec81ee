#include "sync/odoo_api.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// Where the work of a large answer runs is shown by what the UI thread allocates and frees meanwhile: decoding or
// freeing a tree of JSON costs one allocation or free per value, collecting the body a handful.
namespace {

std::atomic<bool> g_counting{false};
std::thread::id g_uiThread;
std::atomic<long> g_uiAllocations{0};
std::atomic<long> g_uiFrees{0};

void count(std::atomic<long> &counter)
{
    if (g_counting.load(std::memory_order_relaxed) && std::this_thread::get_id() == g_uiThread)
        counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void *operator new(std::size_t size)
{
    count(g_uiAllocations);
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    if (memory)
        count(g_uiFrees);
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace zarvo {
namespace {

struct UiThreadWork {
    long allocations = 0;
    long frees = 0;
};

template <typename F> UiThreadWork countUiThreadWork(F &&work)
{
    g_uiThread = std::this_thread::get_id();
    g_uiAllocations = 0;
    g_uiFrees = 0;
    g_counting = true;
    work();
    g_counting = false;
    return {g_uiAllocations.load(), g_uiFrees.load()};
}

TEST(UiThreadWork, ALargeAnswerIsDecodedAndReleasedOffTheUiThread)
{
    test::FakeBackOffice fake;
    const QByteArray body = toJsonBytes(test::FakeBackOffice::loadAnswer(1, 20000));
    fake.answerRaw("/load", 200, body, "application/json");
    const OdooApi api(fake.address(), fake.credentials().deviceToken);

    // What decoding and freeing the answer on the UI thread would cost.
    const UiThreadWork inline_ =
        countUiThreadWork([&] { const Json decoded = Json::parse(body.constBegin(), body.constEnd()); });
    ASSERT_GT(inline_.allocations, 100000);

    std::size_t products = 0;
    const UiThreadWork work = countUiThreadWork([&] {
        LoadResult result = test::runTask(api.load(1));
        products = result.data.recordCount("product.product");
        releaseInBackground(std::move(result.data));
    });
    QThreadPool::globalInstance()->waitForDone();

    EXPECT_EQ(products, 20000u);
    // The client's own requests, events and a few body buffers; nothing in proportion to the answer's values.
    EXPECT_LT(work.allocations, inline_.allocations / 1000) << "allocations on the UI thread";
    EXPECT_LT(work.frees, inline_.frees / 1000) << "frees on the UI thread";
}

} // namespace
} // namespace zarvo
