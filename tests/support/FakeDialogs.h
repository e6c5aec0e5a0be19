#pragma once

#include "forms/Dialogs.h"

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
    std::optional<QString> chooseSoundFile() override
    {
        ++chooseSoundFileCalls;
        if (whenChoosing)
            whenChoosing();
        return nextSoundFile;
    }

    std::optional<QString> chooseSoundFontFile(const QString& current) override
    {
        soundFontDialogsAt << current;
        return nextSoundFontFile;
    }

    std::optional<ExportTarget> chooseExportFile(const QString& proposedPath) override
    {
        proposedExports << proposedPath;
        return nextExportTarget;
    }

    QStringList errors;
    QStringList warnings;
    QStringList told;
    std::optional<QString> nextSoundFile;
    std::function<void()> whenChoosing; // runs as the dialog would be shown
    int chooseSoundFileCalls = 0;
    QStringList questions;
    bool confirmAnswer = true;
    QStringList soundFontDialogsAt; // where each soundfont dialog started
    std::optional<QString> nextSoundFontFile;
    QStringList proposedExports;
    std::optional<ExportTarget> nextExportTarget;
};

} // namespace tunewick
