#include "look/click_sound.h"
#include "look/qt_sound_player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo {
namespace {

// A private PulseAudio server with one silent (null) output, on a socket in a temporary folder: the sound
// server a desktop runs, without a sound card and without a sound.
class SilentSoundServer {
public:
    ~SilentSoundServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start()
    {
        const QString program = QStandardPaths::findExecutable(u"pulseaudio"_qs);
        if (program.isEmpty())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_qs, m_dir.path());
        environment.insert(u"XDG_RUNTIME_DIR"_qs, m_dir.path());
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_dir.path());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {u"-n"_qs, u"--daemonize=no"_qs, u"--exit-idle-time=-1"_qs, u"--use-pid-file=no"_qs,
                                  u"--system=no"_qs, u"-L"_qs, u"module-null-sink sink_name=silent"_qs, u"-L"_qs,
                                  u"module-native-protocol-unix auth-anonymous=1 socket="_qs + socket()});
        if (!m_process.waitForStarted(10000))
            return false;
        // The server is ready once its socket takes a connection (the file is there a moment before it listens);
        // that may take a while on a busy machine.
        const QDeadlineTimer deadline(30000);
        for (;;) {
            if (QFileInfo::exists(socket())) {
                QLocalSocket probe;
                probe.connectToServer(socket());
                if (probe.waitForConnected(1000))
                    return true;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }

    QString socket() const { return QDir(m_dir.path()).filePath(u"native"_qs); }
    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The click sound as the program plays it: the delivered WAV through Qt Multimedia to the system's sound
// server, with no codec from the system.
TEST(QtSoundPlayer, PlaysTheDeliveredTickToItsEnd)
{
    SilentSoundServer server;
    ASSERT_TRUE(server.start()) << "pulseaudio did not start: " << server.log().toStdString();
    // Read when Qt Multimedia first looks for audio outputs, which is after this point in this program.
    qputenv("PULSE_SERVER", ("unix:" + server.socket()).toLocal8Bit());

    auto owned = std::make_unique<QtSoundPlayer>();
    QtSoundPlayer &player = *owned;
    QSignalSpy failures(&player, &SoundPlayer::failed);
    QSignalSpy playing(&player, &QtSoundPlayer::playingChanged);
    player.load(ClickSound::soundFile(QStringLiteral(ZARVO_TEST_DATA_DIR "/assets")));
    player.playFromStart();

    // Started, then ended by itself: the whole tick was read and played.
    while (playing.size() < 2 && failures.isEmpty())
        ASSERT_TRUE(playing.wait(30000)) << "the tick neither started nor ended";
    ASSERT_TRUE(failures.isEmpty()) << failures.first().first().toString().toStdString();
    EXPECT_TRUE(playing.at(0).at(0).toBool());
    EXPECT_FALSE(playing.at(1).at(0).toBool());

    // A second click plays it again from the start.
    player.playFromStart();
    while (playing.size() < 4 && failures.isEmpty())
        ASSERT_TRUE(playing.wait(30000)) << "the second tick neither started nor ended";
    EXPECT_TRUE(failures.isEmpty());

    // Qt Multimedia hands parts of a sound effect's output to deleteLater() when the effect goes: they are freed
    // here, as the program's event loop would free them, and not left for the leak check at exit.
    owned.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zarvo
