#pragma once

#include "host/host_system.h"

namespace zarvo {

// Linux and other systems whose arguments arrive as bytes: they are taken as UTF-8, as Qt takes them.
class PosixHostSystem : public HostSystem {
public:
    std::vector<std::string> arguments(int argc, char **argv) const override;
    void windowCreated(QWidget &window) override;
};

} // namespace zarvo
