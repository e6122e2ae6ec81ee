#pragma once

#include "base/sound_player.h"

#include <QSoundEffect>

namespace zarvo {

// Qt Multimedia's low-latency effect player. It reads uncompressed WAV files itself, so it needs no codec
// from the system, only an audio output.
class QtSoundPlayer : public SoundPlayer {
    Q_OBJECT

public:
    explicit QtSoundPlayer(QObject *parent = nullptr);
    static SoundPlayerFactory factory();

    void load(const QString &filePath) override;
    void playFromStart() override;
    bool isPlaying() const { return m_effect.isPlaying(); }

Q_SIGNALS:
    // The sound started or ended.
    void playingChanged(bool playing);

private:
    QSoundEffect m_effect;
    QString m_file;
};

} // namespace zarvo
