// The playback engine turned by hand: a clock that moves only when told, an output that renders
// only when pulled, and a source of numbered frames, so that every frame heard tells where in
// the sound it came from. Nothing here sleeps.
#include "sound/Playback.h"

#include "core/Error.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

namespace tunewick {

namespace {

using namespace std::chrono_literals;

class ManualClock : public PlaybackClock {
public:
    void post(std::function<void()> task) override { m_posted.push_back(std::move(task)); }
    void startTimer(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        m_due = m_now + delay;
        m_timer = std::move(task);
    }
    void cancelTimer() override { m_timer = {}; }

    // Runs what was posted, as the event loop would next.
    void runPosted()
    {
        while (!m_posted.empty()) {
            const std::function<void()> task = std::move(m_posted.front());
            m_posted.pop_front();
            task();
        }
    }
    // What was posted runs first unless told otherwise, as it would in an event loop.
    void advance(std::chrono::milliseconds by, bool postedFirst = true)
    {
        m_now += by;
        if (postedFirst)
            runPosted();
        if (m_timer && m_now >= m_due)
            std::exchange(m_timer, {})();
    }
    std::size_t posted() const { return m_posted.size(); }

private:
    std::chrono::milliseconds m_now{0};
    std::chrono::milliseconds m_due{0};
    std::function<void()> m_timer;
    std::deque<std::function<void()>> m_posted;
};

// Keeps what it was given; pull() plays the part of the device's thread.
class CaptureOutput : public AudioOutput {
public:
    bool open(Render render, Lost lost, QString& problem) override
    {
        ++opens;
        if (!refusal.isEmpty()) {
            problem = refusal;
            return false;
        }
        m_render = std::move(render);
        m_lost = std::move(lost);
        return true;
    }
    void close() override
    {
        m_render = {};
        m_lost = {};
    }
    bool isOpen() const { return bool(m_render); }

    // The first sample of each frame rendered.
    std::vector<float> pull(int frames)
    {
        std::vector<float> stereo(std::size_t(frames) * kSampleChannels, -1.0F);
        if (m_render)
            m_render(stereo.data(), frames);
        std::vector<float> left;
        left.reserve(std::size_t(frames));
        for (int frame = 0; frame < frames; ++frame)
            left.push_back(stereo[std::size_t(frame) * kSampleChannels]);
        return left;
    }
    void loseDevice(const QString& reason) const { m_lost(reason); }

    QString refusal; // when set, open() fails with it
    int opens = 0;

private:
    Render m_render;
    Lost m_lost;
};

// Frames numbered 1, 2, 3... in both channels, in blocks of varied size.
class NumberedSource : public SampleSource {
public:
    explicit NumberedSource(int frames, int failAt = -1) : m_frames(frames), m_failAt(failAt) {}

    bool pull(std::vector<float>& samples) override
    {
        if (m_next > m_frames)
            return false;
        if (m_failAt >= 0 && m_next > m_failAt)
            throw Error("Cannot read numbers.wav: the disk went away");
        const int block = std::min(300 + (m_next % 7) * 100, m_frames - m_next + 1);
        samples.clear();
        for (int i = 0; i < block; ++i, ++m_next) {
            samples.push_back(float(m_next));
            samples.push_back(float(m_next));
        }
        pulled += block;
        return true;
    }
    double fraction() const override { return double(m_next - 1) / m_frames; }
    bool rewind() override
    {
        m_next = 1;
        ++rewinds;
        return true;
    }

    int rewinds = 0;
    std::atomic<int> pulled{0}; // frames, read from any thread

private:
    int m_frames;
    int m_failAt;
    int m_next = 1;
};

std::vector<float> numbers(int from, int to)
{
    std::vector<float> values;
    for (int n = from; n <= to; ++n)
        values.push_back(float(n));
    return values;
}

std::vector<float> silence(int frames)
{
    return std::vector<float>(std::size_t(frames), 0.0F);
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Playback : public testing::Test {
protected:
    Playback()
    {
        engine.setFinishedHandler([this](const QString& error) {
            ++finished;
            lastError = error;
        });
        engine.setOutputLostHandler([this] { ++lost; });
    }

    NumberedSource* load(int frames, int failAt = -1)
    {
        auto source = std::make_unique<NumberedSource>(frames, failAt);
        NumberedSource* kept = source.get();
        engine.load(std::move(source));
        return kept;
    }

    ManualClock clock;
    CaptureOutput output;
    PlaybackEngine engine{clock, output, PlaybackEngine::Worker::InRender};
    int finished = 0;
    int lost = 0;
    QString lastError;
};

TEST_F(Playback, NothingIsHeardBeforePlayAndPauseKeepsThePlace)
{
    load(5000);
    EXPECT_TRUE(output.isOpen()) << "opened with the sound, so that Play is heard at once";
    EXPECT_EQ(output.pull(512), silence(512));
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(1000), numbers(1, 1000));
    engine.pause();
    EXPECT_EQ(output.pull(512), silence(512));
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(10), numbers(1001, 1010)) << "on from the place";
}

// The notice comes when the last frame has been played, not when the source ran out, and Play
// after it starts from the beginning.
TEST_F(Playback, TheEndComesAfterTheLastFrameAndPlayThenStartsOver)
{
    NumberedSource* source = load(1500);
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(1000), numbers(1, 1000));
    clock.runPosted();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(output.pull(1000), numbers(1001, 1500) + silence(500));
    EXPECT_TRUE(engine.isPlaying()) << "until the notice is handled";
    clock.runPosted();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(lastError.isEmpty());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(output.pull(100), silence(100));
    clock.runPosted();
    EXPECT_EQ(finished, 1) << "one notice for one end";

    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(600), numbers(1, 600));
    EXPECT_EQ(source->rewinds, 1);
}

// What was pulled ahead for one sound is not heard at the start of the next.
TEST_F(Playback, AnotherSoundStartsWithItsOwnFrames)
{
    load(100000);
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(1000), numbers(1, 1000));
    load(100000);
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(3), numbers(1, 3)) << "not the first sound's 1001 on";
}

struct StaleCase {
    const char* name;
    void (*between)(Playback& test); // after the end was rendered, before its notice is handled
    friend void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }
};

class StaleNotices : public Playback, public testing::WithParamInterface<StaleCase> {
public:
    void reload() { load(800); }
    void replay() { engine.play(); }
    void unload() { engine.unload(); }
};

// A notice from a sound since unloaded, replaced or started again is not for what plays now.
TEST_P(StaleNotices, AreNotTold)
{
    load(400);
    ASSERT_TRUE(engine.play());
    output.pull(512);
    ASSERT_EQ(clock.posted(), 1U) << "the end was rendered";
    GetParam().between(*this);
    clock.runPosted();
    EXPECT_EQ(finished, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleNotices,
    testing::Values(StaleCase{"Unloaded", [](Playback& t) { static_cast<StaleNotices&>(t).unload(); }},
                    StaleCase{"Replaced", [](Playback& t) { static_cast<StaleNotices&>(t).reload(); }},
                    StaleCase{"PlayedAgain", [](Playback& t) { static_cast<StaleNotices&>(t).replay(); }}),
    [](const testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST_F(Playback, TheOutputClosesASecondAfterTheSoundStopsAndPlayOpensItAgain)
{
    load(100000);
    clock.advance(999ms);
    EXPECT_TRUE(output.isOpen());
    clock.advance(1ms);
    EXPECT_FALSE(output.isOpen()) << "just opened, nothing played";

    ASSERT_TRUE(engine.play());
    EXPECT_TRUE(output.isOpen());
    for (int second = 0; second < 5; ++second) {
        output.pull(0);
        clock.advance(1000ms);
    }
    EXPECT_TRUE(output.isOpen()) << "never while playing";
    EXPECT_EQ(output.pull(300), numbers(1, 300));
    engine.pause();
    clock.advance(500ms);
    ASSERT_TRUE(engine.play());
    clock.advance(1000ms);
    EXPECT_TRUE(output.isOpen()) << "Play within the second keeps it";
    engine.pause();
    clock.advance(1000ms);
    EXPECT_FALSE(output.isOpen());
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(5), numbers(301, 305)) << "the place outlives the output";
    EXPECT_EQ(output.opens, 3);
}

// A driver may go quiet instead of saying its device went away: two seconds of no call while
// playing count as the loss, and nothing else does.
TEST_F(Playback, AnOutputThatStopsAskingForSoundCountsAsLost)
{
    load(100000);
    ASSERT_TRUE(engine.play());
    for (int step = 0; step < 10; ++step) {
        output.pull(512);
        clock.advance(1900ms);
    }
    EXPECT_EQ(lost, 0) << "asked for a little at a time is asked";
    clock.advance(1900ms);
    EXPECT_EQ(lost, 0);
    clock.advance(100ms);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(engine.outputProblem(), "The sound device was lost: the output stopped");

    engine.pause();
    ASSERT_TRUE(engine.play());
    engine.pause();
    clock.advance(5000ms);
    EXPECT_EQ(lost, 1) << "paused, nothing is asked for and nothing is lost";
}

TEST_F(Playback, TheOutputClosesASecondAfterTheEnd)
{
    load(100);
    ASSERT_TRUE(engine.play());
    output.pull(512);
    clock.runPosted();
    ASSERT_EQ(finished, 1);
    clock.advance(1000ms);
    EXPECT_FALSE(output.isOpen());
}

TEST_F(Playback, ALostDeviceStopsKeepsThePlaceAndPlayOpensAnew)
{
    load(100000);
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(700), numbers(1, 700));
    output.loseDevice(QStringLiteral("the server stopped"));
    EXPECT_EQ(lost, 0) << "told on the engine's thread, not the device's";
    clock.runPosted();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(engine.outputProblem(), "The sound device was lost: the server stopped");
    EXPECT_EQ(finished, 0);

    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.opens, 2);
    EXPECT_TRUE(engine.outputProblem().isEmpty());
    EXPECT_EQ(output.pull(3), numbers(701, 703));
}

TEST_F(Playback, ALossToldAfterTheOutputWasReopenedIsNotForIt)
{
    load(100000);
    ASSERT_TRUE(engine.play());
    engine.pause();
    output.loseDevice(QStringLiteral("old"));
    clock.advance(1000ms, false); // the idle close comes before the notice
    ASSERT_FALSE(output.isOpen());
    load(100000);
    ASSERT_TRUE(output.isOpen());
    clock.runPosted();
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(engine.outputProblem().isEmpty());
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(output.pull(3), numbers(1, 3));
}

TEST_F(Playback, WithoutAnOutputTheSoundStillLoadsAndPlayTriesAgain)
{
    output.refusal = QStringLiteral("no server, no sound card");
    load(100000);
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.outputProblem(), "No sound: no server, no sound card");
    EXPECT_FALSE(engine.play());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(output.opens, 2);

    output.refusal.clear();
    ASSERT_TRUE(engine.play());
    EXPECT_TRUE(engine.outputProblem().isEmpty());
    EXPECT_EQ(output.pull(4), numbers(1, 4));
}

TEST_F(Playback, ASourceThatFailsEndsTheSoundWithItsText)
{
    load(100000, 2000);
    ASSERT_TRUE(engine.play());
    const std::vector<float> heard = output.pull(4096);
    EXPECT_EQ(std::vector<float>(heard.begin(), heard.begin() + 100), numbers(1, 100));
    clock.runPosted();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(lastError, "Cannot read numbers.wav: the disk went away");
}

// Each engine has its own output, clock and place: a test process may hold several at once.
TEST(Playbacks, ManyLiveSideBySide)
{
    ManualClock clock;
    CaptureOutput first;
    CaptureOutput second;
    PlaybackEngine one(clock, first, PlaybackEngine::Worker::InRender);
    PlaybackEngine two(clock, second, PlaybackEngine::Worker::InRender);
    one.load(std::make_unique<NumberedSource>(1000));
    two.load(std::make_unique<NumberedSource>(1000));
    ASSERT_TRUE(one.play());
    ASSERT_TRUE(two.play());
    EXPECT_EQ(first.pull(10), numbers(1, 10));
    EXPECT_EQ(first.pull(10), numbers(11, 20));
    EXPECT_EQ(second.pull(10), numbers(1, 10));
}

TEST(Playbacks, ANoticeLeftWithTheClockIsDroppedWithTheEngine)
{
    ManualClock clock;
    CaptureOutput output;
    int finished = 0;
    {
        PlaybackEngine engine(clock, output, PlaybackEngine::Worker::InRender);
        engine.setFinishedHandler([&finished](const QString&) { ++finished; });
        engine.load(std::make_unique<NumberedSource>(10));
        ASSERT_TRUE(engine.play());
        output.pull(512);
        ASSERT_EQ(clock.posted(), 1U);
    }
    clock.runPosted();
    EXPECT_EQ(finished, 0);
}

int threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The count of threads, once it is the expected one: a joined thread's entry can stay in /proc
// for a moment after the join, longer on a busy machine.
int threadsOnceSettledAt(int expected)
{
    for (int tries = 0; tries < 2000 && threads() != expected; ++tries)
        std::this_thread::sleep_for(1ms);
    return threads();
}

// With a worker thread of its own: it fills the ring ahead of the output, and is gone once the
// output has closed, so nothing runs while nothing plays.
TEST(PlaybackWorker, FillsAheadAndEndsWithTheOutput)
{
    ManualClock clock;
    CaptureOutput output;
    const int before = threads();
    {
        PlaybackEngine engine(clock, output);
        engine.load(std::make_unique<NumberedSource>(1000000));
        EXPECT_EQ(threads(), before + 1);
        ASSERT_TRUE(engine.play());
        // Pulled faster than real time, the output gets silence where it overtook the worker:
        // what it heard besides must be every frame in turn.
        std::vector<float> heard;
        while (heard.size() < 100000) {
            for (const float value : output.pull(512))
                if (value != 0)
                    heard.push_back(value);
            std::this_thread::yield();
        }
        EXPECT_EQ(heard, numbers(1, int(heard.size()))) << "no frame lost or repeated";
        engine.pause();
        clock.advance(1000ms);
        EXPECT_FALSE(output.isOpen());
        EXPECT_EQ(threadsOnceSettledAt(before), before);
        ASSERT_TRUE(engine.play());
        EXPECT_EQ(threads(), before + 1);
    }
    EXPECT_EQ(threadsOnceSettledAt(before), before);
}

// The worker tops the ring up once a quarter of it has been played, not once it has run dry:
// a slow block then has the rest of the ring's time to arrive.
TEST(PlaybackWorker, RefillsLongBeforeTheRingRunsDry)
{
    ManualClock clock;
    CaptureOutput output;
    PlaybackEngine engine(clock, output);
    auto owned = std::make_unique<NumberedSource>(1000000);
    const NumberedSource& source = *owned;
    engine.load(std::move(owned));
    ASSERT_TRUE(engine.play());
    // What is pulled but not played: the ring and at most a block beside it.
    const auto ahead = [&source](int played) { return source.pulled - played; };
    constexpr int kKeptAhead = int(PlaybackEngine::kRingFrames - PlaybackEngine::kRefillFrames);
    constexpr int kStep = 512;
    for (int played = 0; played < int(3 * PlaybackEngine::kRingFrames); played += kStep) {
        for (int tries = 0; tries < 10000 && ahead(played) < kKeptAhead; ++tries)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(ahead(played), kKeptAhead) << "after " << played << " frames played";
        ASSERT_EQ(output.pull(kStep), numbers(played + 1, played + kStep));
    }
}

// Frames at one level, which can be told to change from the next start (as the preview's
// level does once measured).
class LevelSource : public SampleSource {
public:
    bool pull(std::vector<float>& samples) override
    {
        ++pulls;
        if (m_next > 200000)
            return false;
        samples.assign(std::size_t{2} * 512, m_level);
        m_next += 512;
        return true;
    }
    double fraction() const override { return 0; }
    bool rewind() override
    {
        m_next = 0;
        m_level = nextLevel;
        return true;
    }
    bool stale() const override { return nextLevel != m_level; }

    std::atomic<float> nextLevel{1.0F};
    std::atomic<int> pulls{0};

private:
    float m_level = 1.0F;
    int m_next = 0;
};

std::vector<float> heardFrom(CaptureOutput& output, std::size_t frames)
{
    std::vector<float> heard;
    while (heard.size() < frames) {
        for (const float value : output.pull(512))
            if (value != 0)
                heard.push_back(value);
        std::this_thread::yield();
    }
    heard.resize(frames);
    return heard;
}

// What the worker pulled ahead before Play was at the old level: a Play before anything was
// heard starts from the new one; once heard, the level holds until the next start.
TEST(PlaybackWorker, AStaleSourceIsPulledAgainOnlyBeforeAnythingWasHeard)
{
    ManualClock clock;
    CaptureOutput output;
    PlaybackEngine engine(clock, output);
    auto owned = std::make_unique<LevelSource>();
    LevelSource* source = owned.get();
    engine.load(std::move(owned));
    while (source->pulls == 0)
        std::this_thread::yield();
    source->nextLevel = 2.0F;
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(heardFrom(output, 20000), std::vector<float>(20000, 2.0F));

    source->nextLevel = 3.0F;
    engine.pause();
    ASSERT_TRUE(engine.play());
    EXPECT_EQ(heardFrom(output, 20000), std::vector<float>(20000, 2.0F)) << "no jump while it plays";
}

} // namespace

} // namespace tunewick
