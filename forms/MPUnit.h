#pragma once

#include "PreferenceLines.h"
#include "Snippet.h"

#include <QWidget>

#include <memory>

class Dialogs;
class TAboutForm;

namespace Ui {
class PlayForm;
}

// The main window: composes the snippet from its options and keeps the default settings.
class TPlayForm : public QWidget {
    Q_OBJECT

public:
    explicit TPlayForm(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TPlayForm() override;
    TPlayForm(const TPlayForm&) = delete;
    TPlayForm& operator=(const TPlayForm&) = delete;

    const tunewick::SnippetState& snippet() const { return m_snippet; }
    const tunewick::PreferenceLines& preferenceLines() const { return m_preferenceLines; }

private:
    // The start-up fill.
    void FormCreate();

    const std::unique_ptr<Ui::PlayForm> m_ui;
    Dialogs& m_dialogs;
    tunewick::SnippetState m_snippet;
    tunewick::PreferenceLines m_preferenceLines;
    QByteArray m_startFolder;
};
