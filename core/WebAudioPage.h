#pragma once

#include "core/ExportRules.h"

namespace tunewick {

// Writes the snippet's script file (webAudioScriptName) beside the job's output, whole or not
// at all, readable by everyone as a web server's files are. Raises Error "Cannot write PATH:
// REASON" when it cannot, and refuses to write over the job's input.
void writeWebAudioScript(const WebAudioExport& job, bool loop = false);

} // namespace tunewick
