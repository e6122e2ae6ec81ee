#pragma once

#include "base/sound_player.h"

#include <QObject>
#include <QString>

#include <memory>

namespace zarvo {

class AppDatabase;

// The short tick the till plays when an item is added to an order. One exists for the whole run.
// Any audio failure mutes it until the program restarts: a till without sound must still sell.
class ClickSound : public QObject {
    Q_OBJECT

public:
    // The setting that switches the tick: "1" is on, an absent key is on, anything else is off.
    static QString settingKey() { return QStringLiteral("sound.on_add"); }
    // The tick inside the asset folder.
    static QString soundFile(const QString &assetDir);
    // Whether the program runs under the test harness, which never plays a sound.
    static bool runsUnderTestHarness();

    // `makePlayer` is called at the first click that plays; the program passes QtSoundPlayer::factory().
    ClickSound(AppDatabase &database, SoundPlayerFactory makePlayer, QString assetDir,
               bool underTestHarness = runsUnderTestHarness(), QObject *parent = nullptr);
    ~ClickSound() override;

    // Starts the tick when the setting is on. Audio failures are logged ("ClickSound: ...") and mute the sound;
    // only a failure to read the setting reaches the caller.
    void click();
    bool isEnabled();
    // Takes effect at the next click.
    void setEnabled(bool enabled);
    // Releases the audio player; the object is not used afterwards.
    void dispose();

    bool isMuted() const { return m_muted; }

private:
    void play();
    void mute(const QString &line);

    AppDatabase &m_database;
    SoundPlayerFactory m_makePlayer;
    QString m_assetDir;
    std::unique_ptr<SoundPlayer> m_player;
    bool m_sourceLoaded = false;
    bool m_muted = false;
    bool m_underTestHarness;
};

} // namespace zarvo
