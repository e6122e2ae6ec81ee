#pragma once

namespace zarvo {

// Hands the memory that the C library keeps freed but mapped back to the system, on the thread pool. The C
// library keeps a pool per thread that has allocated and grows each to the largest demand it has met: after a
// large short-lived piece of work (a master-data load) the pools hold its peak, free, for as long as the program
// runs. Nothing where the C library gives no way to do this.
void returnFreedMemory();

} // namespace zarvo
