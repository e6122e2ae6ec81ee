/*
 * Chooses the program's console: the parent's is tried first, and a new one is requested only when
 * a debugger is present.
 */
#include "host/win32/console.h"

namespace zarvo::win32 {

ConsoleOutcome setUpConsole(ConsoleSystem &system)
{
    if (system.attachToParent())
        return ConsoleOutcome::Attached;
    if (!system.debuggerPresent() || !system.allocate())
        return ConsoleOutcome::None;
    system.reopenStandardStreams();
    return ConsoleOutcome::Allocated;
}

} // namespace zarvo::win32
