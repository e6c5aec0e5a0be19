#pragma once

#include "sound/Playback.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tunewick {

// The program's output: SDL2's audio, loaded at the first open, as 32-bit floats at 44.1 kHz in
// 2048-frame periods, a device of its own from each start() to its stop(). SDL's audio system is started at each open
// and stopped at each close, so that a sound server started, or started again, since the last one is found. One per
// process, as SDL has one set of drivers: making a second while one lives throws
// std::logic_error.
std::unique_ptr<AudioOutput> makeSdlOutput();

// Why there is no sound, short enough for two lines of the status, by SDL's name of the driver
// (any output to the same kind of device says the same): SDL's own texts name its internals
// ("ALSA: Couldn't open audio device: No such file or directory"); the user reads what that
// means for them. started: whether the audio system, and so some driver, started.
QString noSoundText(const QByteArray& driver, const QByteArray& error, bool started);
// Why the sound stopped when the device went away.
QString lostText(const QByteArray& driver);

} // namespace tunewick
