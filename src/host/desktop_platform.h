#pragma once

#include "core/platform.h"

namespace zarvo {

// The platform services of a desktop machine, through Qt's portable facilities.
class DesktopPlatform : public Platform {
public:
    QString documentsDir() const override;
    QString tempDir() const override;
};

} // namespace zarvo
