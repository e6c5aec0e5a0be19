#pragma once

#include "Error.h"

#include <QString>

#include <samplerate.h>
#include <sndfile.h>

namespace tunewick {

// The libsndfile functions the program uses. Add a function here when you need it.
#define TUNEWICK_SNDFILE_FUNCTIONS(X)                                                                                  \
    X(sf_open)                                                                                                         \
    X(sf_open_virtual)                                                                                                 \
    X(sf_close)                                                                                                        \
    X(sf_command)                                                                                                      \
    X(sf_readf_float)                                                                                                  \
    X(sf_writef_float)                                                                                                 \
    X(sf_error)                                                                                                        \
    X(sf_strerror)

// libsndfile, loaded by name at its first use so that starting the program maps none of it;
// never unloaded. When it could not be loaded, every function is null and error says why.
struct SndFileLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declaration of the name, which cannot be parenthesised
#define TUNEWICK_DECLARE_SNDFILE(name) decltype(&::name) name = nullptr;
    TUNEWICK_SNDFILE_FUNCTIONS(TUNEWICK_DECLARE_SNDFILE)
#undef TUNEWICK_DECLARE_SNDFILE
    QString error;
};

const SndFileLibrary& sndFile();

// The libsamplerate functions the program uses.
#define TUNEWICK_SAMPLERATE_FUNCTIONS(X)                                                                               \
    X(src_new)                                                                                                         \
    X(src_delete)                                                                                                      \
    X(src_process)                                                                                                     \
    X(src_strerror)

// libsamplerate, loaded the same way when a sound file needs another sample rate.
struct SampleRateLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): as above
#define TUNEWICK_DECLARE_SAMPLERATE(name) decltype(&::name) name = nullptr;
    TUNEWICK_SAMPLERATE_FUNCTIONS(TUNEWICK_DECLARE_SAMPLERATE)
#undef TUNEWICK_DECLARE_SAMPLERATE
    QString error;
};

const SampleRateLibrary& sampleRate();

// Raises Error with the reason when the library could not be loaded.
template <typename Library>
void require(const Library& library)
{
    if (!library.error.isEmpty())
        throw Error(library.error.toUtf8());
}

} // namespace tunewick
