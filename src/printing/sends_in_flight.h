#pragma once

namespace zarvo {

// How many sends to a printer are under way (their bytes being made, connecting, writing or waiting for the
// printer's close). What ends
// its services waits for 0 first, so that no send is left suspended.
int printerSendsInFlight();

// Counts one send for as long as it lives: a transport's send, and before it the making of the job's bytes (the
// rendering and encoding on a worker), which a service that ends meanwhile must not be left to resume.
class CountedPrinterSend {
public:
    CountedPrinterSend();
    ~CountedPrinterSend();
    CountedPrinterSend(const CountedPrinterSend &) = delete;
    CountedPrinterSend &operator=(const CountedPrinterSend &) = delete;
};

} // namespace zarvo
