#include "app/CommandLine.h"
#include "app/WindowModule.h"
#include "system/TextEncoding.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// FluidSynth's OpenMP threads otherwise spin between their tasks, a soundfont's load above all.
// libgomp reads the policy once, as it is loaded, and Qt brings it in (through libb2) before
// any code of ours runs; the C library's own start then puts back the environment the process
// was given, so a variable set here would not last. The program starts itself again with it
// instead, before any library has run a line: a few milliseconds, once.
void waitPassivelyInOpenMp(int /*argc*/, char** argv, char** environment)
{
    constexpr const char* kName = "OMP_WAIT_POLICY=";
    std::size_t count = 0;
    for (; environment && environment[count]; ++count) {
        if (std::strncmp(environment[count], kName, std::strlen(kName)) == 0
            && environment[count][std::strlen(kName)] != '\0')
            return; // the user's choice
    }
    auto* changed = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (!changed)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::strncmp(environment[i], kName, std::strlen(kName)) != 0)
            changed[kept++] = environment[i];
    changed[kept++] = const_cast<char*>("OMP_WAIT_POLICY=passive");
    changed[kept] = nullptr;
    ::execve("/proc/self/exe", argv, changed);
    // Without /proc the threads spin a little: no reason not to start.
    std::free(changed);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the loader reads it
[[gnu::section(".preinit_array"), gnu::used]] void (*const kBeforeTheLibraries)(int, char**, char**)
    = &waitPassivelyInOpenMp;

} // namespace

int main(int argc, char** argv)
{
    tunewick::StartRequest request;
    if (argc > 1) {
        // Help, the version and the export need no display: a windowless application serves them.
        const QCoreApplication core(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        // The system's bytes, whatever they are: Qt's own list turns a name that is not UTF-8
        // into U+FFFD.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << tunewick::carryPath(argv[i]);
        const auto exporter = [](const tunewick::WebAudioExport& job, const tunewick::ExportOptions& /*options*/,
                                 const tunewick::ExportProgress& progress) { tunewick::exportWebAudio(job, progress); };
        request = tunewick::runCommandLine(arguments, exporter, out, err);
    }
    if (request.exitCode)
        return *request.exitCode;
    if (!tunewick::hasGraphicalSession([](const char* name) { return qgetenv(name); })) {
        std::fputs("tunewick: needs a graphical session (no X11 or Wayland display found)\n", stderr);
        return 1;
    }
    return tunewick::runWindowModule(argc, argv, request.soundFile, request.soundFont);
}
