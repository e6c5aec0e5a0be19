#pragma once

#include "forms/Dialogs.h"
#include "system/TextEncoding.h"

#include <QStringList>

#include <functional>

namespace tunewick {

// Records what would have been shown, and answers as the test scripted.
class FakeDialogs : public Dialogs {
public:
    void showError(const QString& message) override { errors << message; }
    bool confirm(const QString& question) override
    {
        questions << question;
        return confirmAnswer;
    }

    void warn(const QString& text) override { warnings << text; }
    void inform(const QString& title, const QString& text) override { told << title + ": " + text; }
    std::optional<FilePath> chooseSoundFile() override
    {
        ++chooseSoundFileCalls;
        if (whenChoosing)
            whenChoosing();
        return nextSoundFile;
    }

    std::optional<FilePath> chooseSoundFontFile(const FilePath& current) override
    {
        soundFontDialogsAt << toUi(current);
        return nextSoundFontFile;
    }

    std::optional<ExportTarget> chooseExportFile(const FilePath& proposed) override
    {
        proposedExports << toUi(proposed);
        return nextExportTarget;
    }

    QStringList errors;
    QStringList warnings;
    QStringList told;
    std::optional<FilePath> nextSoundFile;
    std::function<void()> whenChoosing; // runs as the dialog would be shown
    int chooseSoundFileCalls = 0;
    QStringList questions;
    bool confirmAnswer = true;
    QStringList soundFontDialogsAt; // where each soundfont dialog started, as shown
    std::optional<FilePath> nextSoundFontFile;
    QStringList proposedExports; // as shown
    std::optional<ExportTarget> nextExportTarget;
};

} // namespace tunewick
