#pragma once

#include "core/ExportRules.h"

#include <QString>

#include <optional>

namespace tunewick {

// The save dialog's answer: the file named, the format its filter shows, the level, and
// whether the page is to play the sound in a loop.
struct ExportTarget {
    FilePath path;
    WebAudioFormat format;
    ExportLevel level = {};
    bool loop = false;
};

// Every message box the windows show goes through here, so tests can answer them
// without a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The box for an error that escaped a handler: stop icon, one OK button.
    virtual void showError(const QString& message) = 0;
    // The "Confirm" box: question icon, Yes (the default) and No. True only for Yes.
    virtual bool confirm(const QString& question) = 0;
    // The "Warning" box: exclamation icon, one OK button.
    virtual void warn(const QString& text) = 0;
    // A box that tells something: information icon, one OK button, the title given.
    virtual void inform(const QString& title, const QString& text) = 0;
    // The file dialogs give the path of the file the user named, as the system's bytes (a
    // name shown as Qt or we decode it is found on the disk once, there); nothing when
    // cancelled.
    // The file-open dialog for a sound file.
    virtual std::optional<FilePath> chooseSoundFile() = 0;
    // The file-open dialog for a soundfont, starting at the one in use (empty for none).
    virtual std::optional<FilePath> chooseSoundFontFile(const FilePath& current) = 0;
    // The save dialog for a web audio file, starting at the proposed path; the proposal taken
    // as it is comes back as it went, whatever its bytes.
    virtual std::optional<ExportTarget> chooseExportFile(const FilePath& proposed) = 0;
};

} // namespace tunewick
