#pragma once

#include "core/FilePath.h"

namespace tunewick {

// The module's one entry: runs the windows until the main window closes, with soundFile (if
// any) opened once it is up and MIDI played on soundFont (empty for the user's choice); returns
// the exit code.
using RunWindow = int (*)(int& argc, char** argv, const FilePath& soundFile, const FilePath& soundFont);
inline constexpr char kRunWindowSymbol[] = "tunewickRunWindow";

// Loads the window's module from beside the program, or from where it is installed, and runs
// it; where it cannot be loaded, says why on standard error and returns 1.
int runWindowModule(int& argc, char** argv, const FilePath& soundFile, const FilePath& soundFont);

} // namespace tunewick
