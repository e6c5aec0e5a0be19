#pragma once

#include "core/Error.h"
#include "sound/Library.h"

#include <QString>

#include <samplerate.h>
#include <sndfile.h>

#include <memory>

namespace tunewick {

// The libsndfile functions the program uses. Add a function here when you need it.
#define TUNEWICK_SNDFILE_FUNCTIONS(X)                                                                                  \
    X(sf_open)                                                                                                         \
    X(sf_open_virtual)                                                                                                 \
    X(sf_close)                                                                                                        \
    X(sf_command)                                                                                                      \
    X(sf_readf_float)                                                                                                  \
    X(sf_seek)                                                                                                         \
    X(sf_writef_float)                                                                                                 \
    X(sf_error)                                                                                                        \
    X(sf_strerror)

// libsndfile, loaded by name at its first use so that starting the program maps none of it;
// never unloaded. When it could not be loaded, every function is null and error says why.
struct SndFileLibrary {
    TUNEWICK_SNDFILE_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, SndFileLibrary& table)
    {
        TUNEWICK_SNDFILE_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const SndFileLibrary& sndFile();

// The libsamplerate functions the program uses.
#define TUNEWICK_SAMPLERATE_FUNCTIONS(X)                                                                               \
    X(src_new)                                                                                                         \
    X(src_delete)                                                                                                      \
    X(src_process)                                                                                                     \
    X(src_reset)                                                                                                       \
    X(src_strerror)

// libsamplerate, loaded the same way when a sound file needs another sample rate.
struct SampleRateLibrary {
    TUNEWICK_SAMPLERATE_FUNCTIONS(TUNEWICK_LIBRARY_DECLARE)
    QString error;
    static void resolveAll(LibraryLoader& loader, SampleRateLibrary& table)
    {
        TUNEWICK_SAMPLERATE_FUNCTIONS(TUNEWICK_LIBRARY_RESOLVE)
    }
};

const SampleRateLibrary& sampleRate();

// Owners that free the libraries' handles with the libraries' own functions.
struct SndFileClose {
    void operator()(SNDFILE* file) const { sndFile().sf_close(file); }
};
using SndFileHandle = std::unique_ptr<SNDFILE, SndFileClose>;
struct SampleRateDelete {
    void operator()(SRC_STATE* state) const { sampleRate().src_delete(state); }
};
using SampleRateHandle = std::unique_ptr<SRC_STATE, SampleRateDelete>;

// Raises Error with the reason when the library could not be loaded.
template <typename Library>
void require(const Library& library)
{
    if (!library.error.isEmpty())
        throw Error(library.error.toUtf8());
}

} // namespace tunewick
