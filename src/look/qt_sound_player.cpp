/*
 * Plays one sound file through a QSoundEffect and reports trouble in two ways. What can be seen at
 * once is thrown from load() or playFromStart(); an error that appears while the effect loads is
 * emitted as failed(). load() has to come before playFromStart().
 */
#include "look/qt_sound_player.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

#include <stdexcept>

namespace zarvo {

QtSoundPlayer::QtSoundPlayer(QObject *parent) : SoundPlayer(parent)
{
    // Loading finishes, or fails, after load() returned.
    connect(&m_effect, &QSoundEffect::statusChanged, this, [this] {
        if (m_effect.status() == QSoundEffect::Error)
            Q_EMIT failed(QStringLiteral("cannot play ") + m_file);
    });
    connect(&m_effect, &QSoundEffect::playingChanged, this, [this] { Q_EMIT playingChanged(m_effect.isPlaying()); });
}

SoundPlayerFactory QtSoundPlayer::factory()
{
    return [] { return std::make_unique<QtSoundPlayer>(); };
}

void QtSoundPlayer::load(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (!file.isFile() || !file.isReadable())
        throw std::runtime_error("sound file not found: " + filePath.toStdString());
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        throw std::runtime_error("no audio output device");
    // Stored before setSource(), because an error status that follows names this file in its
    // message.
    m_file = filePath;
    m_effect.setAudioDevice(output);
    m_effect.setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
}

void QtSoundPlayer::playFromStart()
{
    if (m_effect.status() == QSoundEffect::Error)
        throw std::runtime_error("cannot play " + m_file.toStdString());
    // Stopping first makes a sound that is still playing begin again.
    m_effect.stop();
    m_effect.play();
}

} // namespace zarvo
