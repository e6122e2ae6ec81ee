#pragma once

namespace zarvo::win32 {

// What setting up the console needs from the system.
class ConsoleSystem {
public:
    virtual ~ConsoleSystem() = default;
    // Attaches to the console of the process that started this one; false when it has none.
    virtual bool attachToParent() = 0;
    virtual bool debuggerPresent() = 0;
    // Opens a console of this process's own; false when it cannot.
    virtual bool allocate() = 0;
    // Points standard output and error at the new console and re-synchronises the stream objects.
    virtual void reopenStandardStreams() = 0;
};

// Where the program's output goes: the parent's console, a console of its own, or nowhere.
enum class ConsoleOutcome { Attached, Allocated, None };

// Attaches to the parent's console (started from a prompt); without one, opens a console only under a
// debugger. Started from the desktop shell without a debugger the program has no console.
ConsoleOutcome setUpConsole(ConsoleSystem &system);

} // namespace zarvo::win32
