/*
 * Makes sound players that play nothing: each call is noted in a script shared with the test, or
 * throws when the script holds a message for it.
 */
#include "support/fake_sound_player.h"

#include <stdexcept>

namespace zarvo::test {

FakeSoundPlayer::FakeSoundPlayer(std::shared_ptr<SoundScript> script) : m_script(std::move(script))
{
    ++m_script->created;
}

void FakeSoundPlayer::load(const QString &filePath)
{
    if (m_script->failLoad)
        throw std::runtime_error(m_script->failLoad->toStdString());
    m_script->loaded << filePath;
}

void FakeSoundPlayer::playFromStart()
{
    if (m_script->failPlay)
        throw std::runtime_error(m_script->failPlay->toStdString());
    ++m_script->plays;
}

SoundPlayerFactory FakeSounds::factory() const
{
    return [script = script, last = last]() -> std::unique_ptr<SoundPlayer> {
        // The caller owns the player; `last` only watches it and turns null when it dies.
        auto player = std::make_unique<FakeSoundPlayer>(script);
        *last = player.get();
        return player;
    };
}

} // namespace zarvo::test
