#include "app/WindowModule.h"

#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace tunewick {

int runWindowModule(int& argc, char** argv, const FilePath& soundFile, const FilePath& soundFont)
{
    // Beside the program in the build tree; installed, where the package puts it.
    const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QString failure;
    for (const QString& folder :
         {programFolder, programFolder + QStringLiteral("/" TUNEWICK_WINDOW_MODULE_FROM_PROGRAM)}) {
        const QString path = folder + QStringLiteral("/" TUNEWICK_WINDOW_MODULE);
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: the windows' code runs until the program ends.
        QLibrary library(path);
        const auto run = reinterpret_cast<RunWindow>(library.resolve(kRunWindowSymbol));
        if (run != nullptr)
            return run(argc, argv, soundFile, soundFont);
        failure = library.errorString();
    }
    if (failure.isEmpty())
        failure = QStringLiteral(TUNEWICK_WINDOW_MODULE " is not installed beside the program");
    std::fprintf(stderr, "tunewick: cannot load the window: %s\n", failure.toLocal8Bit().constData());
    return 1;
}

} // namespace tunewick
