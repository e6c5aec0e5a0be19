#pragma once

#include "Dialogs.h"

#include <QStringList>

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
    std::optional<QString> chooseSoundFile() override
    {
        ++chooseSoundFileCalls;
        return nextSoundFile;
    }

    QStringList errors;
    QStringList warnings;
    std::optional<QString> nextSoundFile;
    int chooseSoundFileCalls = 0;
    QStringList questions;
    bool confirmAnswer = true;
};

} // namespace tunewick
