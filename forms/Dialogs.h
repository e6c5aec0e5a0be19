#pragma once

#include "core/ExportRules.h"

#include <QString>

#include <optional>

namespace tunewick {

// The save dialog's answer: the name as typed, the format its filter shows, the level, and
// whether the page is to play the sound in a loop.
struct ExportTarget {
    QString path;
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
    // The file-open dialog for a sound file; nothing when cancelled.
    virtual std::optional<QString> chooseSoundFile() = 0;
    // The file-open dialog for a soundfont, starting at the one in use (empty for none);
    // nothing when cancelled.
    virtual std::optional<QString> chooseSoundFontFile(const QString& current) = 0;
    // The save dialog for a web audio file, starting at proposedPath; nothing when cancelled.
    virtual std::optional<ExportTarget> chooseExportFile(const QString& proposedPath) = 0;
};

} // namespace tunewick
