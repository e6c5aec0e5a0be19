#pragma once

#include <QString>

class QIODevice;

namespace tunewick {

// Two wave headers that SDL 2.26 does not survive well: no channels makes it divide by zero
// and kill the program; a rate of a few hertz makes it convert the sound into hundreds of
// megabytes per second of it, holding the program for seconds. Reads the RIFF chunks from
// the device's current place up to the format chunk and says why such a file is refused;
// empty for any other file, a wave or not.
QString waveHeaderProblem(QIODevice& file);

} // namespace tunewick
