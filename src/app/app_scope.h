#pragma once

#include <QObject>

#include <memory>

namespace zarvo {

class AppDatabase;
class Platform;

// The composition root: owns the store and the platform services for the life of the app, and
// creates each service on first use.
class AppScope : public QObject {
    Q_OBJECT

public:
    AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, QObject *parent = nullptr);
    ~AppScope() override;

    // The store handle over the file in the documents folder (created with the folder when missing).
    static std::unique_ptr<AppDatabase> createDatabase(const Platform &platform);

    Platform &platform() const { return *m_platform; }
    AppDatabase &database() const { return *m_database; }

private:
    std::shared_ptr<Platform> m_platform;
    std::unique_ptr<AppDatabase> m_database;
};

} // namespace zarvo
