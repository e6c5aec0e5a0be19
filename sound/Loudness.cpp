/*
 * Feeds blocks of audio to a libebur128 state and turns the loudness it reports into a linear
 * gain, with the library reached through one shared table that the constructor checks first.
 */
#include "sound/Loudness.h"

#include "core/Error.h"
#include "sound/SampleSource.h"

#include <algorithm>
#include <cmath>

namespace tunewick {

const EbuR128Library& ebuR128()
{
    // Loaded on the first call only, so an error recorded here meets every later meter too.
    static const EbuR128Library library = loadLibrary<EbuR128Library>("ebur128", 1, "libebur128", "libebur128-1");
    return library;
}

void LoudnessMeter::Destroy::operator()(ebur128_state* state) const
{
    ebuR128().ebur128_destroy(&state);
}

LoudnessMeter::LoudnessMeter()
{
    const EbuR128Library& meter = ebuR128();
    if (!meter.error.isEmpty())
        throw Error(meter.error.toUtf8());
    m_state.reset(meter.ebur128_init(kSampleChannels, kSampleRate, EBUR128_MODE_I));
    if (!m_state)
        throw Error("The loudness meter could not start");
}

void LoudnessMeter::add(const float* stereo, std::size_t frames)
{
    if (frames && ebuR128().ebur128_add_frames_float(m_state.get(), stereo, frames) != EBUR128_SUCCESS)
        throw Error("The loudness meter failed");
}

std::optional<double> LoudnessMeter::integrated() const
{
    double loudness = 0;
    // Silence can succeed with minus infinity, which the status alone would let through.
    if (ebuR128().ebur128_loudness_global(m_state.get(), &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
}

double loudnessGain(std::optional<double> measuredLufs, double targetLufs)
{
    if (!measuredLufs)
        return 1.0;
    // Only boosts are capped: -60 to -14 LUFS asks 46 dB, gets 40, a gain of 100; -8 to -14 gives
    // about 0.5.
    return std::pow(10.0, std::min(targetLufs - *measuredLufs, kMaxLoudnessGainDb) / 20);
}

} // namespace tunewick
