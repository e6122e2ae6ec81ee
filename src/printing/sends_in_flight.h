#pragma once

namespace zarvo {

// How many sends to a printer are under way (connecting, writing or waiting for the printer's close). What ends
// its services waits for 0 first, so that no send is left suspended.
int printerSendsInFlight();

} // namespace zarvo
