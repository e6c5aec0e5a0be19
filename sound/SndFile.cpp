/*
 * Binds two C sound libraries at run time, so the program starts without them. Each accessor fills
 * its own static table on its first call through one shared loader. Callers check the table's
 * error, as require() does, before they call through its pointers.
 */
#include "SndFile.h"

#include <QLibrary>

namespace tunewick {

namespace {

// Loads name.so.version and resolves every function of Table; on any failure the table comes
// back empty with the reason, naming the Debian package that provides the library.
template <typename Table, typename Resolve>
Table load(const char* name, int version, const char* package, Resolve resolveAll)
{
    Table loaded;
    // Destroying a QLibrary does not unload it, so the pointers outlive this local.
    QLibrary so(QLatin1String(name), version);
    if (!so.load()) {
        loaded.error = QStringLiteral("%1 could not be loaded (install the Debian package %2): %3")
                           .arg(QLatin1String(name), QLatin1String(package), so.errorString());
        return loaded;
    }
    resolveAll(so, loaded);
    // A fresh table drops the pointers that did resolve, so none is set beside an error.
    if (!loaded.error.isEmpty())
        return Table{.error = loaded.error};
    return loaded;
}

// Needs so and loaded by these names where it expands; the first missing function is the one
// reported.
#define TUNEWICK_RESOLVE(name)                                                                                         \
    loaded.name = reinterpret_cast<decltype(&::name)>(so.resolve(#name));                                              \
    if (!loaded.name && loaded.error.isEmpty())                                                                        \
        loaded.error = QStringLiteral("%1 lacks %2").arg(so.fileName(), QLatin1String(#name));

} // namespace

const SndFileLibrary& sndFile()
{
    // Initialised once, even with threads racing; a failure also stays until the program restarts.
    static const SndFileLibrary library
        = load<SndFileLibrary>("sndfile", 1, "libsndfile1", [](QLibrary& so, SndFileLibrary& loaded) {
              TUNEWICK_SNDFILE_FUNCTIONS(TUNEWICK_RESOLVE)
          });
    return library;
}

const SampleRateLibrary& sampleRate()
{
    // Separate from sndFile(), whose table stays usable if this load fails.
    static const SampleRateLibrary library
        = load<SampleRateLibrary>("samplerate", 0, "libsamplerate0", [](QLibrary& so, SampleRateLibrary& loaded) {
              TUNEWICK_SAMPLERATE_FUNCTIONS(TUNEWICK_RESOLVE)
          });
    return library;
}

#undef TUNEWICK_RESOLVE

} // namespace tunewick
