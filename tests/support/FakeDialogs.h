#pragma once

#include "Dialogs.h"

#include <QStringList>

// Records what would have been shown, and answers as the test scripted.
class FakeDialogs : public Dialogs {
public:
    void showError(const QString& message) override { errors << message; }
    bool confirm(const QString& question) override
    {
        questions << question;
        return confirmAnswer;
    }

    QStringList errors;
    QStringList questions;
    bool confirmAnswer = true;
};
