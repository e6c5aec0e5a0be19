/*
 * Loads a shared library by name and version; failure is kept as text in m_error, which makes
 * later resolve calls yield null.
 */
#include "sound/Library.h"

namespace tunewick {

LibraryLoader::LibraryLoader(const char* file, int version, const char* shownName, const char* package)
    : m_library(QLatin1String(file), version)
    , m_shownName(QLatin1String(shownName))
{
    if (!m_library.load())
        m_error = QStringLiteral("%1 could not be loaded (install the Debian package %2): %3")
                      .arg(m_shownName, QLatin1String(package), m_library.errorString());
}

} // namespace tunewick
