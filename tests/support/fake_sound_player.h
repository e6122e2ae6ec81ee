#pragma once

#include "base/sound_player.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace zarvo::test {

// What the fake players made by one factory did, and how they are to fail. They never make a sound.
struct SoundScript {
    int created = 0;
    QStringList loaded;
    int plays = 0;
    // Set to make load() or playFromStart() throw with this message.
    std::optional<QString> failLoad;
    std::optional<QString> failPlay;
};

class FakeSoundPlayer : public SoundPlayer {
    Q_OBJECT

public:
    explicit FakeSoundPlayer(std::shared_ptr<SoundScript> script);
    void load(const QString &filePath) override;
    void playFromStart() override;
    // A failure the audio layer reports on its own, later.
    void reportFailure(const QString &message) { Q_EMIT failed(message); }

private:
    std::shared_ptr<SoundScript> m_script;
};

// A factory of fake players over one script; `last` points at the last player made while it lives.
struct FakeSounds {
    std::shared_ptr<SoundScript> script = std::make_shared<SoundScript>();
    std::shared_ptr<QPointer<FakeSoundPlayer>> last = std::make_shared<QPointer<FakeSoundPlayer>>();
    SoundPlayerFactory factory() const;
};

} // namespace zarvo::test
