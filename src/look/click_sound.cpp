/*
 * Plays the add-to-order tick on demand and falls silent for good at the first audio failure. A
 * click passes the mute flag, the harness flag and the stored setting before play() creates the
 * player, loads the file once and starts it. Errors thrown on that path and failures the player
 * signals later end in the same mute(), after which click() returns without reading the setting.
 */
#include "look/click_sound.h"

#include "data/app_database.h"

#include <QDebug>
#include <QDir>

#include <exception>
#include <stdexcept>

namespace zarvo {

QString ClickSound::soundFile(const QString &assetDir)
{
    return QDir(assetDir).filePath(u"sounds/tick.wav"_qs);
}

bool ClickSound::runsUnderTestHarness()
{
    return !qEnvironmentVariableIsEmpty("ZARVO_TEST_HARNESS");
}

ClickSound::ClickSound(AppDatabase &database, SoundPlayerFactory makePlayer, QString assetDir, bool underTestHarness,
                       QObject *parent)
    : QObject(parent), m_database(database), m_makePlayer(std::move(makePlayer)), m_assetDir(std::move(assetDir)),
      m_underTestHarness(underTestHarness)
{
}

ClickSound::~ClickSound() = default;

void ClickSound::click()
{
    if (m_muted)
        return;
    if (m_underTestHarness) {
        m_muted = true;
        return;
    }
    // Read outside the try block, so a store failure goes to the caller and leaves the sound
    // unmuted.
    if (!isEnabled())
        return;
    try {
        play();
    } catch (const std::exception &failure) {
        mute(u"ClickSound: "_qs + QString::fromUtf8(failure.what()));
    } catch (...) {
        mute(u"ClickSound: unknown failure"_qs);
    }
}

void ClickSound::play()
{
    if (!m_player) {
        m_player = m_makePlayer();
        if (!m_player)
            throw std::runtime_error("no audio player");
        // Failures the audio layer reports later, outside any call, mute the sound as well.
        connect(m_player.get(), &SoundPlayer::failed, this,
                [this](const QString &message) { mute(u"ClickSound (unhandled): "_qs + message); });
    }
    if (!m_sourceLoaded) {
        m_player->load(soundFile(m_assetDir));
        m_sourceLoaded = true;
    }
    // A click that comes while the last one still sounds starts it again from the beginning.
    m_player->playFromStart();
}

void ClickSound::mute(const QString &line)
{
    // Only the first failure is logged; a later signal from the same player adds no second line.
    if (m_muted)
        return;
    m_muted = true;
    qDebug().noquote() << line;
}

bool ClickSound::isEnabled()
{
    const std::optional<QString> value = m_database.getValue(settingKey());
    return !value || *value == u"1"_qs;
}

void ClickSound::setEnabled(bool enabled)
{
    m_database.setValue(settingKey(), enabled ? u"1"_qs : u"0"_qs);
}

void ClickSound::dispose()
{
    // The connection is cut before the player is destroyed, so nothing it emits while going away
    // can reach mute().
    if (m_player) {
        m_player->disconnect(this);
        m_player.reset();
    }
    m_sourceLoaded = false;
}

} // namespace zarvo
