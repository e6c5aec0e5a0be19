// The output's thread, as a sound server's real-time thread sees the engine: it must never wait
// for a lock nor for the allocator. This binary counts both on that thread: it replaces the
// allocation operators and the mutex lock for the whole process, and counts only where a
// thread has said it is the device's.
#include "sound/Playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>

namespace {

thread_local bool t_onDeviceThread = false;
std::atomic<int> g_deviceAllocations{0};
std::atomic<int> g_deviceLocks{0};

void* allocate(std::size_t size)
{
    if (t_onDeviceThread)
        ++g_deviceAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (t_onDeviceThread)
        ++g_deviceAllocations;
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

using MutexLock = int (*)(pthread_mutex_t*);
// Looked up before main, while nothing else runs.
const MutexLock g_realMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));

} // namespace

// NOLINTBEGIN(misc-new-delete-overloads, cert-dcl58-cpp): the replaceable forms, all of them
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept
{
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    std::free(memory);
}
// NOLINTEND(misc-new-delete-overloads, cert-dcl58-cpp)

// Every std::mutex of the program's own code locks through here.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (t_onDeviceThread)
        ++g_deviceLocks;
    return g_realMutexLock(mutex);
}

namespace tunewick {

namespace {

using namespace std::chrono_literals;

// Posted to from the worker, run by the test's thread; timers never come due.
class ThreadSafeClock : public PlaybackClock {
public:
    void post(std::function<void()> task) override
    {
        const std::lock_guard lock(m_mutex);
        m_posted.push_back({std::move(task), std::this_thread::get_id()});
    }
    void startTimer(std::chrono::milliseconds /*delay*/, std::function<void()> /*task*/) override {}
    void cancelTimer() override {}

    // Runs what was posted; the threads that posted it.
    std::vector<std::thread::id> runPosted()
    {
        std::deque<Posted> posted;
        {
            const std::lock_guard lock(m_mutex);
            posted.swap(m_posted);
        }
        std::vector<std::thread::id> from;
        for (Posted& task : posted) {
            from.push_back(task.from);
            task.run();
        }
        return from;
    }

private:
    struct Posted {
        std::function<void()> run;
        std::thread::id from;
    };
    std::mutex m_mutex;
    std::deque<Posted> m_posted;
};

// A device of its own between start() and stop(): a thread that asks for 512 frames at a time
// as fast as it can, and checks that what it hears is every frame in turn.
class DeviceThreadOutput : public AudioOutput {
public:
    ~DeviceThreadOutput() override { stop(); }

    bool open(Render render, Lost /*lost*/, QString& /*problem*/) override
    {
        m_render = std::move(render);
        return true;
    }
    void close() override
    {
        stop();
        m_render = {};
    }
    bool start(QString& /*problem*/) override
    {
        m_running = true;
        m_thread = std::thread([this] {
            std::vector<float> stereo(std::size_t{512} * kSampleChannels);
            t_onDeviceThread = true;
            while (m_running) {
                if (holdFrom > 0 && heard >= holdFrom) {
                    // Asks for nothing until stopped, as if the user paused here.
                    holding = true;
                    while (m_running)
                        std::this_thread::yield();
                    break;
                }
                m_render(stereo.data(), 512);
                for (std::size_t frame = 0; frame < 512; ++frame) {
                    const float value = stereo[frame * kSampleChannels];
                    if (value == 0)
                        continue; // overtook the worker, or after the end
                    if (value != float(heard + 1) || stereo[frame * kSampleChannels + 1] != value)
                        outOfTurn = true;
                    heard = int(value);
                }
            }
            t_onDeviceThread = false;
        });
        devices.push_back(m_thread.get_id());
        return true;
    }
    void stop() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The device thread's own while it runs; read them after stop().
    int heard = 0;
    bool outOfTurn = false;
    std::atomic<int> holdFrom{0}; // when above 0, the device stops asking once it heard this many
    std::atomic<bool> holding{false};
    std::vector<std::thread::id> devices;

private:
    Render m_render;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// Frames numbered 1, 2, 3... in both channels.
class NumberedSource : public SampleSource {
public:
    explicit NumberedSource(int frames) : m_frames(frames) {}
    bool pull(std::vector<float>& samples) override
    {
        if (m_next > m_frames)
            return false;
        samples.clear();
        for (int i = 0; i < 1000 && m_next <= m_frames; ++i, ++m_next) {
            samples.push_back(float(m_next));
            samples.push_back(float(m_next));
        }
        return true;
    }
    double fraction() const override { return double(m_next - 1) / m_frames; }
    bool rewind() override
    {
        m_next = 1;
        return true;
    }

private:
    int m_frames;
    int m_next = 1;
};

template <typename Done>
bool turnUntil(ThreadSafeClock& clock, std::vector<std::thread::id>& posters, Done done)
{
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        for (const std::thread::id from : clock.runPosted())
            posters.push_back(from);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Played, paused in the middle, played on to the end and once more from the start: the device's
// thread took no lock and allocated nothing, and heard every frame in turn; the end was told
// by the worker, which the device's thread woke through a flag.
TEST(DeviceThread, TakesNoLockAndAllocatesNothing)
{
    constexpr int kFrames = 300000;
    ThreadSafeClock clock;
    DeviceThreadOutput output;
    std::vector<std::thread::id> posters;
    int finished = 0;
    {
        PlaybackEngine engine(clock, output);
        engine.setFinishedHandler([&finished](const QString& error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ++finished;
        });
        engine.load(std::make_unique<NumberedSource>(kFrames));
        output.holdFrom = kFrames / 3;
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(turnUntil(clock, posters, [&] { return output.holding.load(); }));
        engine.pause();
        output.holdFrom = 0;
        const int pausedAt = output.heard;
        EXPECT_FALSE(output.outOfTurn);
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(turnUntil(clock, posters, [&] { return finished == 1; }));
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(output.heard, kFrames) << "on from frame " << pausedAt << " to the last";
        EXPECT_FALSE(output.outOfTurn) << "every frame in turn";

        output.heard = 0;
        ASSERT_TRUE(engine.play());
        ASSERT_TRUE(turnUntil(clock, posters, [&] { return finished == 2; }));
        EXPECT_EQ(output.heard, kFrames) << "from the start after the end";
        EXPECT_FALSE(output.outOfTurn);
        ASSERT_FALSE(posters.empty());
        for (const std::thread::id from : posters)
            for (const std::thread::id device : output.devices)
                EXPECT_NE(from, device) << "the device's thread posted";
    }
    EXPECT_EQ(g_deviceAllocations, 0);
    EXPECT_EQ(g_deviceLocks, 0);
}

} // namespace

} // namespace tunewick
