#include "sound/Limiter.h"

#include "sound/SampleSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tunewick {

namespace {

constexpr std::size_t kHistoryFrames = 16;
constexpr std::size_t kTaps = 12; // per phase: 5 frames before the interval, 6 from its start on
constexpr int kPhases = 3;        // at a quarter, a half and three quarters of the interval
// The interpolation misses a little of the highest peaks; so much below the ceiling is aimed at.
constexpr double kDetectorMarginDb = 0.15;
// How fast the gain comes back after a peak: slower would hold whole phrases down.
constexpr double kReleaseSeconds = 0.08;
constexpr std::size_t kMinCapacity = 512; // > kAttackFrames, a power of two

static_assert(kSampleChannels == 2, "the limiter takes stereo frames");

// Windowed-sinc taps for the values between two samples, each phase summing to one.
using Taps = std::array<std::array<float, kTaps>, kPhases>;
Taps makeTaps()
{
    Taps taps{};
    constexpr double kHalfWidth = 6.5;
    for (int phase = 0; phase < kPhases; ++phase) {
        const double at = double(phase + 1) / (kPhases + 1);
        double sum = 0;
        for (std::size_t tap = 0; tap < kTaps; ++tap) {
            const double t = at - (double(tap) - 5);
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / kHalfWidth);
            taps[phase][tap] = float(sinc * window);
            sum += sinc * window;
        }
        for (float& tap : taps[phase])
            tap = float(tap / sum);
    }
    return taps;
}

const Taps& interpolationTaps()
{
    static const Taps taps = makeTaps();
    return taps;
}

// How far a value between samples can pass the largest of the samples it is made of: the
// largest sum of the taps' magnitudes, with room for the float sums' rounding.
float interpolationReach()
{
    float reach = 1.0F;
    for (const auto& phase : interpolationTaps()) {
        float sum = 0;
        for (const float tap : phase)
            sum += std::fabs(tap);
        reach = std::max(reach, sum);
    }
    return reach * 1.001F;
}

float fromDb(double db)
{
    return float(std::pow(10.0, db / 20));
}

} // namespace

void cleanSamples(float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Also false for NaN.
        if (!(std::fabs(samples[i]) <= kLoudestSample))
            samples[i] = 0.0F;
    }
}

PeakLimiter::PeakLimiter(double gain, double ceilingDb)
    : m_gain(gain)
    , m_ceiling(fromDb(ceilingDb - kDetectorMarginDb))
    , m_bound(fromDb(ceilingDb))
    , m_quiet(m_ceiling / interpolationReach())
    , m_release(1 - std::exp(-1 / (kReleaseSeconds * kSampleRate)))
    , m_delay((kDelayFrames + 1) * kSampleChannels)
    , m_minValues(kMinCapacity)
    , m_minIndexes(kMinCapacity)
    , m_box(kAttackFrames, 1.0F)
    , m_boxSum(double(kAttackFrames))
{
    interpolationTaps();
}

void PeakLimiter::reset(double gain)
{
    m_gain = gain;
    m_frames = 0;
    m_real = 0;
    m_detectUntil = 0;
    m_history.fill(0.0F);
    std::fill(m_delay.begin(), m_delay.end(), 0.0F);
    m_minHead = m_minTail = 0;
    m_held = 1.0F;
    std::fill(m_box.begin(), m_box.end(), 1.0F);
    m_boxSum = double(kAttackFrames);
}

void PeakLimiter::process(const float* stereo, std::size_t frames, std::vector<float>& out)
{
    out.clear();
    out.reserve(frames * kSampleChannels);
    const auto gain = float(m_gain);
    for (std::size_t i = 0; i < frames; ++i)
        push(stereo[i * 2] * gain, stereo[i * 2 + 1] * gain, false, out);
}

void PeakLimiter::finish(std::vector<float>& out)
{
    out.clear();
    out.reserve(kDelayFrames * kSampleChannels);
    for (std::size_t i = 0; i < kDelayFrames; ++i)
        push(0.0F, 0.0F, true, out);
}

float PeakLimiter::interSamplePeak() const
{
    // The interval starts kDetectFrames before the newest frame.
    const Taps& taps = interpolationTaps();
    float peak = 0;
    for (std::size_t channel = 0; channel < kSampleChannels; ++channel) {
        std::array<float, kTaps> x{};
        for (std::size_t tap = 0; tap < kTaps; ++tap) {
            const std::size_t frame = m_frames + kHistoryFrames - (kTaps - 1) + tap;
            x[tap] = m_history[(frame % kHistoryFrames) * kSampleChannels + channel];
        }
        peak = std::max(peak, std::fabs(x[5]));
        for (const auto& phase : taps) {
            float value = 0;
            for (std::size_t tap = 0; tap < kTaps; ++tap)
                value += phase[tap] * x[tap];
            peak = std::max(peak, std::fabs(value));
        }
    }
    return peak;
}

void PeakLimiter::push(float left, float right, bool padding, std::vector<float>& out)
{
    const std::size_t n = m_frames;
    m_history[(n % kHistoryFrames) * 2] = left;
    m_history[(n % kHistoryFrames) * 2 + 1] = right;
    const std::size_t slot = (n % (kDelayFrames + 1)) * 2;
    m_delay[slot] = left;
    m_delay[slot + 1] = right;

    // The gain the interval kDetectFrames back needs, and the least needed over the attack.
    // While every sample the interpolation reaches is quiet, no value between them passes the
    // ceiling: the gain needed is 1 without computing them, which most music is most of the time.
    if (std::fabs(left) > m_quiet || std::fabs(right) > m_quiet)
        m_detectUntil = n + kTaps;
    const float peak = n < m_detectUntil ? interSamplePeak() : 0.0F;
    const float needed = peak > m_ceiling ? m_ceiling / peak : 1.0F;
    while (m_minTail > m_minHead && m_minValues[(m_minTail - 1) % kMinCapacity] >= needed)
        --m_minTail;
    m_minValues[m_minTail % kMinCapacity] = needed;
    m_minIndexes[m_minTail % kMinCapacity] = n;
    ++m_minTail;
    while (m_minIndexes[m_minHead % kMinCapacity] + kAttackFrames <= n)
        ++m_minHead;
    const float least = m_minValues[m_minHead % kMinCapacity];
    // Held at the least, coming back slowly; the mean over the attack is then below every
    // needed gain in its reach, so each frame gets at most what it needs.
    m_held = std::min(least, m_held + float((1.0F - m_held) * m_release));
    float& oldest = m_box[n % kAttackFrames];
    m_boxSum += double(m_held) - double(oldest);
    oldest = m_held;
    const float gain = std::min(1.0F, float(m_boxSum / double(kAttackFrames)));

    ++m_frames;
    if (!padding)
        ++m_real;
    if (n < kDelayFrames || n - kDelayFrames >= m_real)
        return;
    const std::size_t from = ((n - kDelayFrames) % (kDelayFrames + 1)) * 2;
    // Bounded whatever the detector missed.
    out.push_back(std::clamp(m_delay[from] * gain, -m_bound, m_bound));
    out.push_back(std::clamp(m_delay[from + 1] * gain, -m_bound, m_bound));
}

} // namespace tunewick
