#include "base/memory.h"

#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>

#include <atomic>
#endif

namespace zarvo {

void returnFreedMemory()
{
#ifdef __GLIBC__
    // Every pool is trimmed, each under its own lock: a thread that allocates meanwhile waits for one pool at most.
    // One trim at a time: a trim that finds the C library's allocator not yet set up (where another allocator
    // stands in for it, as under the sanitizers) sets it up, and a second trim meanwhile reads pools half made.
    // What is asked while a trim runs is done by one more trim after it, on the same thread, so no pool thread
    // waits for another.
    static std::atomic<int> asked{0};
    if (asked.fetch_add(1) > 0)
        return;
    static_cast<void>(QtConcurrent::run([] {
        int answered = asked.load();
        do
            malloc_trim(0);
        while (!asked.compare_exchange_strong(answered, 0));
    }));
#endif
}

} // namespace zarvo
