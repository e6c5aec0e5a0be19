#pragma once

#include "sound/Playback.h"

#include <memory>

namespace tunewick {

// The program's output: SDL2's audio, loaded at the first open, as 32-bit floats at 44.1 kHz in
// 2048-frame periods, a device of its own from each start() to its stop(). SDL's audio system is started at each open
// and stopped at each close, so that a sound server started, or started again, since the last one is found. One per
// process, as SDL has one set of drivers: making a second while one lives throws
// std::logic_error.
std::unique_ptr<AudioOutput> makeSdlOutput();

} // namespace tunewick
