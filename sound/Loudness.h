#pragma once

#include "sound/Library.h"

#include <QString>

#include <ebur128.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace tunewick {

// The libebur128 functions the program uses.
#define TUNEWICK_EBUR128_FUNCTIONS(X)                                                                                  \
    X(ebur128_init)                                                                                                    \
    X(ebur128_destroy)                                                                                                 \
    X(ebur128_add_frames_float)                                                                                        \
    X(ebur128_loudness_global)

// libebur128, loaded by name at the first export or preview that is brought to a loudness.
struct EbuR128Library {
    TUNEWICK_EBUR128_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, EbuR128Library& table)
    {
        TUNEWICK_EBUR128_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const EbuR128Library& ebuR128();

// The integrated loudness (EBU R 128) of interleaved 44.1 kHz stereo, added a block at a time.
class LoudnessMeter {
public:
    // Raises Error with the user's text when libebur128 cannot be had.
    LoudnessMeter();

    void add(const float* stereo, std::size_t frames);
    // In LUFS; nullopt while nothing rose above the meter's absolute gate (-70 LUFS).
    std::optional<double> integrated() const;

private:
    struct Destroy {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, Destroy> m_state;
};

// The linear gain that brings a sound measured at this loudness to the target. A sound too
// quiet to measure keeps its level, and none is raised by more than kMaxLoudnessGainDb: past
// that it is hiss or a faint tail, not music to bring up.
inline constexpr double kMaxLoudnessGainDb = 40;
double loudnessGain(std::optional<double> measuredLufs, double targetLufs);

} // namespace tunewick
