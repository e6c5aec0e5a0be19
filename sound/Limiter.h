#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tunewick {

// No sound anyone mixed goes 36 dB over full scale: a float sample beyond this is damage (a
// header that lies about the encoding, garbage bits read as floats), not loud music.
inline constexpr float kLoudestSample = 64.0F;

// What every export and the preview stay under, as measured between the samples too (4 times
// oversampled): resampling and lossy encoding overshoot, so full scale itself is not safe.
inline constexpr double kPeakCeilingDb = -1.0;
// Lossy encoding at the export's rates (about 130 kbit/s) overshoots limited peaks by up to
// about a decibel, so what goes to an encoder is held that much lower: the decoded file then
// stays under kPeakCeilingDb too.
inline constexpr double kEncoderPeakCeilingDb = -2.0;

// Replaces NaN, the infinities and samples beyond kLoudestSample with silence, so that no
// filter or encoder after it meets them.
void cleanSamples(float* samples, std::size_t count);

// A look-ahead peak limiter for interleaved stereo: it multiplies by a fixed gain and then
// lowers the gain smoothly just before any peak (between samples too) that would pass the
// ceiling, instead of clipping it. The output lags the input by kDelayFrames; finish() gives
// the frames still held, so the output is exactly as long as the input.
class PeakLimiter {
public:
    // About 6 ms: time to lower the gain before a peak without a click.
    static constexpr std::size_t kAttackFrames = 256;
    static constexpr std::size_t kDetectFrames = 6;
    static constexpr std::size_t kDelayFrames = kDetectFrames + kAttackFrames - 1;

    // ceilingDb is the true-peak ceiling; gain is linear.
    explicit PeakLimiter(double gain = 1.0, double ceilingDb = kPeakCeilingDb);

    // Takes frames (cleaned, see cleanSamples) and replaces out with the frames now ready.
    void process(const float* stereo, std::size_t frames, std::vector<float>& out);
    // The frames still held at the end of the sound.
    void finish(std::vector<float>& out);
    // Forgets everything held, for the sound's start; the gain may change there.
    void reset(double gain);

    double gain() const { return m_gain; }

private:
    void push(float left, float right, bool padding, std::vector<float>& out);
    float interSamplePeak() const;

    double m_gain;
    float m_ceiling; // linear, with the detector's margin
    float m_bound;   // linear, no sample beyond it
    float m_quiet;   // a sample no louder cannot bring a value between samples to the ceiling
    double m_release;
    std::size_t m_frames = 0; // pushed since the start, padding included
    std::size_t m_real = 0;   // of which input
    // The detector computes the values between samples for frames before this one only: a
    // loud sample is within its reach until then.
    std::size_t m_detectUntil = 0;
    // The last frames in, for the detector's interpolation.
    std::array<float, 32> m_history{};
    // The gained input, kDelayFrames + 1 frames back.
    std::vector<float> m_delay;
    // The running minimum of the needed gains over the attack (a monotonic queue).
    std::vector<float> m_minValues;
    std::vector<std::size_t> m_minIndexes;
    std::size_t m_minHead = 0;
    std::size_t m_minTail = 0;
    float m_held = 1.0F;
    // The gain smoothed over the attack: the mean of the held gains.
    std::vector<float> m_box;
    double m_boxSum = 0;
};

} // namespace tunewick
