#pragma once

#include <QString>

namespace zarvo {

// The facilities the host program provides to the app. The host installs the real ones for the
// operating system it runs on; tests install their own.
class Platform {
public:
    virtual ~Platform() = default;

    // The user's documents folder (the store file lives here).
    virtual QString documentsDir() const = 0;
    // A folder for temporary files.
    virtual QString tempDir() const = 0;
};

} // namespace zarvo
