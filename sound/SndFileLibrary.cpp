/*
 * Function-local statics load each library on the first call, once even when threads race, and
 * later calls return the same table.
 */
#include "sound/SndFileLibrary.h"

namespace tunewick {

const SndFileLibrary& sndFile()
{
    static const SndFileLibrary library = loadLibrary<SndFileLibrary>("sndfile", 1, "libsndfile", "libsndfile1");
    return library;
}

const SampleRateLibrary& sampleRate()
{
    static const SampleRateLibrary library
        = loadLibrary<SampleRateLibrary>("samplerate", 0, "libsamplerate", "libsamplerate0");
    return library;
}

} // namespace tunewick
