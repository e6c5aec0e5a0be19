#pragma once

#include "sound/Playback.h"

#include <memory>

namespace tunewick {

// The program's output, chosen at each open: libpulse's own when SDL_AUDIODRIVER chooses nothing
// and PulseAudio itself answers (SDL2's PulseAudio driver wakes far more often than the simplest
// players do, and cannot drop what the server holds), SDL's otherwise (PipeWire's own driver,
// ALSA, and the disk and dummy drivers of the tests). One per process, as SDL's output is.
std::unique_ptr<AudioOutput> makeSoundOutput();

} // namespace tunewick
