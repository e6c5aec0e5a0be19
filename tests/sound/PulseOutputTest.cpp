// The PulseAudio output against a PulseAudio daemon of the test's own: a null sink on a socket in
// a temporary folder, heard back through the sink's monitor with parec.
#include "sound/PulseOutput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace tunewick {

namespace {

using namespace std::chrono_literals;

// Waits up to a few seconds for the condition.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Frame k (from 1) is k / 2^20 in both channels: exact in floats, so what is heard says which
// frame it was. The render only counts and writes.
struct NumberedRender {
    std::atomic<int> next{1};
    std::atomic<int> calls{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> callsAfterStop{0};

    AudioOutput::Render render()
    {
        return [this](float* stereo, int frames) {
            calls.fetch_add(1);
            if (stopped)
                callsAfterStop.fetch_add(1);
            int k = next.fetch_add(frames);
            for (std::size_t frame = 0; frame < std::size_t(frames); ++frame, ++k)
                stereo[2 * frame] = stereo[2 * frame + 1] = float(k) / float(1 << 20);
        };
    }
};

struct LostRecorder {
    std::atomic<int> count{0};
    QString reason; // written once, before count

    AudioOutput::Lost lost()
    {
        return [this](const QString& why) {
            if (count == 0)
                reason = why;
            count.fetch_add(1);
        };
    }
};

class PulseServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            GTEST_SKIP() << "parec is not installed (pulseaudio-utils)";
        m_socket = m_folder.filePath(QStringLiteral("socket"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME"})
            environment.insert(QLatin1String(name), m_folder.path());
        environment.remove(QStringLiteral("PULSE_SERVER"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        // As root (CI) it warns that it is not meant to run so, and runs.
        m_daemon.start(daemon,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                        QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                        QStringLiteral("module-null-sink sink_name=null format=float32le rate=44100 channels=2"),
                        QStringLiteral("-L"),
                        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        if (!m_daemon.waitForStarted(5000) || !eventually([this] { return QFileInfo::exists(m_socket); }))
            GTEST_SKIP() << "a private pulseaudio daemon did not start";
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toUtf8());
        // For about its first second the new daemon's null sink takes what it is given without
        // playing it (its latency grows from the start), though the socket answers.
        std::this_thread::sleep_for(1500ms);
    }

    void TearDown() override
    {
        m_output.close();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
        qunsetenv("PULSE_SERVER");
    }

    // Hears the null sink's monitor as float frames, left channel only, until stopHearing().
    void startHearing()
    {
        // Into a file: a pipe that nobody reads while the test sleeps would stop parec.
        m_parec.setStandardOutputFile(m_folder.filePath(QStringLiteral("heard.raw")));
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--channels=2"),
                       QStringLiteral("--rate=44100"), QStringLiteral("--latency-msec=5"), QStringLiteral("-d"),
                       QStringLiteral("null.monitor")});
        ASSERT_TRUE(m_parec.waitForStarted(5000));
        std::this_thread::sleep_for(200ms);
    }
    std::vector<float> stopHearing()
    {
        std::this_thread::sleep_for(300ms);
        m_parec.terminate();
        m_parec.waitForFinished(5000);
        QFile file(m_folder.filePath(QStringLiteral("heard.raw")));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        std::vector<float> left;
        for (qsizetype at = 0; at + 8 <= bytes.size(); at += 8) {
            float value = 0;
            std::memcpy(&value, bytes.constData() + at, sizeof value);
            left.push_back(value);
        }
        return left;
    }

    QTemporaryDir m_folder;
    QString m_socket;
    QProcess m_daemon;
    QProcess m_parec;
    PulseOutput m_output;
    NumberedRender m_render;
    LostRecorder m_lost;
};

TEST_F(PulseServer, RendersOnlyFromStartToStop)
{
    QString problem;
    ASSERT_TRUE(m_output.open(m_render.render(), m_lost.lost(), problem)) << problem.toStdString();
    EXPECT_TRUE(m_output.serverAnswered());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_render.calls, 0) << "render was asked before start";

    ASSERT_TRUE(m_output.start(problem));
    ASSERT_TRUE(eventually([this] { return m_render.calls > 0; })) << "start() asked for nothing";
    std::this_thread::sleep_for(300ms);
    m_output.stop();
    m_render.stopped = true;
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(m_render.callsAfterStop, 0) << "render was asked after stop() returned";

    m_render.stopped = false;
    const int before = m_render.calls;
    ASSERT_TRUE(m_output.start(problem));
    EXPECT_TRUE(eventually([&] { return m_render.calls > before; })) << "a second start() asked for nothing";
    m_output.close();
    m_render.stopped = true;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_render.callsAfterStop, 0) << "render was asked after close() returned";
    EXPECT_EQ(m_lost.count, 0);
}

// The server holds a quarter of a second of ours: stop() drops it, so what is heard after the
// stop is far less than what was rendered.
TEST_F(PulseServer, StopDropsWhatTheServerHolds)
{
    startHearing();
    QString problem;
    ASSERT_TRUE(m_output.open(m_render.render(), m_lost.lost(), problem)) << problem.toStdString();
    ASSERT_TRUE(m_output.start(problem));
    std::this_thread::sleep_for(500ms);
    m_output.stop();
    const int rendered = m_render.next - 1;
    const std::vector<float> heard = stopHearing();
    const auto sounding = std::count_if(heard.begin(), heard.end(), [](float value) { return value != 0; });
    EXPECT_GT(sounding, kSampleRate / 5) << "too little was heard";
    EXPECT_LT(sounding, rendered - kSampleRate / 10)
        << "heard " << sounding << " of " << rendered << " frames rendered: the server played on after stop()";
    EXPECT_EQ(m_lost.count, 0);
}

// Paused twice and played on, the sound goes on from where it fell silent, and played out at
// its end, nothing is cut.
TEST_F(PulseServer, HoldGoesOnFromTheLastFrameHeardAndFinishPlaysOut)
{
    startHearing();
    QString problem;
    ASSERT_TRUE(m_output.open(m_render.render(), m_lost.lost(), problem)) << problem.toStdString();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_output.start(problem));
        std::this_thread::sleep_for(400ms);
        m_output.hold();
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(m_output.start(problem));
    std::this_thread::sleep_for(400ms);
    m_output.finish();
    const int rendered = m_render.next - 1;
    const std::vector<float> heard = stopHearing();

    std::vector<int> frames;
    for (const float value : heard)
        if (value != 0)
            frames.push_back(int(value * float(1 << 20)));
    ASSERT_FALSE(frames.empty());
    // The server's sink takes back what was not heard only to within a few milliseconds: a
    // sliver may be heard twice or left out, never what the server held.
    constexpr int kSliver = kSampleRate / 100;
    EXPECT_LE(frames.front(), kSliver);
    int faults = 0;
    for (std::size_t at = 1; at < frames.size(); ++at) {
        const bool skipped = frames[at] > frames[at - 1] + kSliver;
        const bool repeated = frames[at] <= frames[at - 1] - kSliver;
        if ((skipped || repeated) && faults++ < 5)
            ADD_FAILURE() << "frame " << frames[at] << " heard after " << frames[at - 1];
    }
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(frames.back(), rendered) << "the end was cut";
    EXPECT_EQ(m_lost.count, 0);
}

TEST_F(PulseServer, ADaemonKilledIsToldAsTheServerStopped)
{
    QString problem;
    ASSERT_TRUE(m_output.open(m_render.render(), m_lost.lost(), problem)) << problem.toStdString();
    ASSERT_TRUE(m_output.start(problem));
    ASSERT_TRUE(eventually([this] { return m_render.calls > 0; }));
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
    ASSERT_TRUE(eventually([this] { return m_lost.count > 0; })) << "the loss was not told";
    EXPECT_EQ(m_lost.reason, QStringLiteral("the server stopped"));
    m_output.close();
    EXPECT_EQ(m_lost.count, 1);
}

TEST(PulseOutputWithoutServer, SaysTheServerIsNotRunning)
{
    const QTemporaryDir folder;
    qputenv("PULSE_SERVER", ("unix:" + folder.filePath(QStringLiteral("none"))).toUtf8());
    PulseOutput output;
    NumberedRender render;
    LostRecorder lost;
    QString problem;
    EXPECT_FALSE(output.open(render.render(), lost.lost(), problem));
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ(problem, QStringLiteral("sound server not running"));
    EXPECT_FALSE(output.serverAnswered());
    QString startProblem;
    EXPECT_FALSE(output.start(startProblem));
    EXPECT_EQ(render.calls, 0);
    EXPECT_EQ(lost.count, 0);
}

TEST(PulseAudioItself, IsToldFromOtherServersByName)
{
    const struct {
        const char* name;
        bool itself;
    } cases[] = {
        {"pulseaudio", true},
        {"PulseAudio (on PipeWire 0.3.65)", false},
        {"PulseAudio (on PipeWire 1.0.5)", false},
        {"", false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(isPulseAudioItself(QByteArray(each.name)), each.itself) << each.name;
}

} // namespace

} // namespace tunewick

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
