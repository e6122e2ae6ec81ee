/*
 * Checks a click sound that ticks when its setting allows and goes silent for good once audio
 * fails. The fixture builds it over a fresh store in a temporary folder, with scripted players in
 * place of real ones, and captures the debug output. Tests click, then read the script's counts of
 * players created, files loaded and plays, or the captured lines. The last two tests leave the
 * fixture: one loads a missing file into the real player, the other inspects the delivered WAV
 * file.
 */
#include "data/app_database.h"
#include "look/click_sound.h"
#include "look/qt_sound_player.h"
#include "support/fake_sound_player.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo {
namespace {

// Qt's message handler is a plain function without context, so the running fixture publishes its
// list here; null while no fixture lives.
QStringList *g_lines = nullptr;

void captureLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_lines)
        g_lines->append(message);
}

// A click sound over a fresh store, with silent players and the debug output captured.
class ClickSoundTest : public ::testing::Test {
protected:
    // The false at the end lets players be made although a test harness is running; the harness
    // test below leaves it out and gets none.
    ClickSoundTest()
        : m_database(QDir(m_dir.path()).filePath(AppDatabase::fileName())),
          m_sound(m_database, m_sounds.factory(), u"/assets"_qs, false)
    {
        g_lines = &m_lines;
        m_previous = qInstallMessageHandler(captureLine);
    }
    // This body runs before the members are destroyed, so the handler is gone before m_lines is.
    ~ClickSoundTest() override
    {
        qInstallMessageHandler(m_previous);
        g_lines = nullptr;
    }

    test::SoundScript &script() { return *m_sounds.script; }

    // The order of the members matters: the store lies in this folder and m_sound uses both the
    // store and the players. Destruction runs backwards, so the folder goes after all of them.
    QTemporaryDir m_dir;
    AppDatabase m_database;
    test::FakeSounds m_sounds;
    ClickSound m_sound;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ClickSoundTest, TheSettingSwitchesTheTickAndOnlyOneCountsAsOn)
{
    // Absent: on.
    EXPECT_TRUE(m_sound.isEnabled());
    m_sound.click();
    EXPECT_EQ(script().plays, 1);
    EXPECT_EQ(script().loaded, QStringList{u"/assets/sounds/tick.wav"_qs});

    // The value must be exactly "1": "1 " with its trailing space is not trimmed and "true" is not
    // understood, so both mean off.
    for (const QString &off : {u"0"_qs, u"true"_qs, u""_qs, u"1 "_qs}) {
        m_database.setValue(ClickSound::settingKey(), off);
        EXPECT_FALSE(m_sound.isEnabled()) << off.toStdString();
        m_sound.click();
    }
    EXPECT_EQ(script().plays, 1) << "silent while off";

    m_sound.setEnabled(true);
    EXPECT_EQ(m_database.getValue(ClickSound::settingKey()), u"1"_qs);
    m_sound.click();
    m_sound.setEnabled(false);
    EXPECT_EQ(m_database.getValue(ClickSound::settingKey()), u"0"_qs);
    m_sound.click();
    EXPECT_EQ(script().plays, 2);
}

TEST_F(ClickSoundTest, QuickClicksReplayOnePlayerLoadedOnce)
{
    m_sound.click();
    m_sound.click();
    m_sound.click();
    EXPECT_EQ(script().created, 1);
    EXPECT_EQ(script().loaded.size(), 1);
    EXPECT_EQ(script().plays, 3);
}

TEST_F(ClickSoundTest, AFailureMutesUntilRestartEvenAcrossTheSetting)
{
    script().failLoad = u"no audio output device"_qs;
    m_sound.click();
    EXPECT_TRUE(m_sound.isMuted());
    EXPECT_EQ(m_lines, QStringList{u"ClickSound: no audio output device"_qs});

    // From here a load would succeed, so zero plays below can only come from the mute that
    // outlives the switch.
    script().failLoad.reset();
    m_sound.setEnabled(false);
    m_sound.setEnabled(true);
    m_sound.click();
    m_sound.click();
    EXPECT_EQ(script().plays, 0);
    EXPECT_EQ(m_lines.size(), 1);
}

TEST_F(ClickSoundTest, AFailureTheAudioLayerReportsLaterMutesToo)
{
    m_sound.click();
    ASSERT_TRUE(*m_sounds.last);
    (*m_sounds.last)->reportFailure(u"device gone"_qs);
    EXPECT_TRUE(m_sound.isMuted());
    // "(unhandled)" marks a failure reported by the player afterwards, unlike one caught during a
    // click.
    EXPECT_EQ(m_lines, QStringList{u"ClickSound (unhandled): device gone"_qs});
    m_sound.click();
    EXPECT_EQ(script().plays, 1);
}

TEST_F(ClickSoundTest, AFailingPlayIsCaught)
{
    script().failPlay = u"stream error"_qs;
    EXPECT_NO_THROW(m_sound.click());
    EXPECT_EQ(m_lines, QStringList{u"ClickSound: stream error"_qs});
}

TEST_F(ClickSoundTest, UnderTheTestHarnessNoPlayerIsEverMade)
{
    ASSERT_TRUE(ClickSound::runsUnderTestHarness());
    ClickSound harnessed(m_database, m_sounds.factory(), u"/assets"_qs);
    harnessed.click();
    harnessed.click();
    // Muted from the start and without a line of output: this is no failure.
    EXPECT_TRUE(harnessed.isMuted());
    EXPECT_EQ(script().created, 0);
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(ClickSoundTest, DisposeReleasesThePlayer)
{
    m_sound.click();
    ASSERT_TRUE(*m_sounds.last);
    m_sound.dispose();
    EXPECT_FALSE(*m_sounds.last);
}

TEST(QtSoundPlayer, AMissingFileFailsTheLoad)
{
    QtSoundPlayer player;
    EXPECT_THROW(player.load(u"/nowhere/tick.wav"_qs), std::runtime_error);
}

// The delivered tick is the one format the effect player reads without a system codec: PCM WAV.
TEST(ClickSoundAsset, IsAShortUncompressedWav)
{
    QFile file(ClickSound::soundFile(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // WAV numbers are little-endian: bytes 10 00 (hex) at 34 give 0x10 | 0 << 8 = 16. The quint8
    // casts keep bytes above 127 from turning negative.
    const auto u16 = [&wav](int at) { return quint8(wav[at]) | quint8(wav[at + 1]) << 8; };
    EXPECT_EQ(u16(20), 1) << "PCM";
    EXPECT_EQ(u16(34), 16) << "16-bit samples";
    EXPECT_LT(wav.size(), 16 * 1024) << "a tick, not a tune";
}

} // namespace
} // namespace zarvo
