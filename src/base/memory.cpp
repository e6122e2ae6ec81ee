#include "base/memory.h"

#include <QtConcurrent/QtConcurrentRun>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zarvo {

void returnFreedMemory()
{
#ifdef __GLIBC__
    // Every pool is trimmed, each under its own lock: a thread that allocates meanwhile waits for one pool at most.
    static_cast<void>(QtConcurrent::run([] { malloc_trim(0); }));
#endif
}

} // namespace zarvo
