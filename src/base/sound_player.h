#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zarvo {

// Plays one short sound, again and again, with little delay.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the sound file once, before the first play. Throws std::runtime_error when it cannot be used.
    virtual void load(const QString &filePath) = 0;
    // Plays the loaded sound from its start, restarting it when it is still playing.
    virtual void playFromStart() = 0;

Q_SIGNALS:
    // A failure that the audio layer reports later, outside any call (the file turns out unplayable, the
    // output device goes away).
    void failed(const QString &message);
};

// Makes the player; the program's is Qt Multimedia's (QtSoundPlayer), tests give silent ones.
using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>()>;

} // namespace zarvo
