#pragma once

#include "forms/Dialogs.h"

namespace tunewick {

// The real message boxes, modal over the whole program.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QString applicationTitle) : m_title(std::move(applicationTitle)) {}

    void showError(const QString& message) override;
    bool confirm(const QString& question) override;
    void warn(const QString& text) override;
    void inform(const QString& title, const QString& text) override;
    std::optional<FilePath> chooseSoundFile() override;
    std::optional<FilePath> chooseSoundFontFile(const FilePath& current) override;
    std::optional<ExportTarget> chooseExportFile(const FilePath& proposed) override;

private:
    // Where the Open dialog starts before anything was chosen in it.
    static QString startFolder();

    QString m_title;
    // The file dialog offers the last choice again.
    QString m_lastSoundFile;
    QString m_lastFilter;
    ExportLevel m_lastLevel;
};

} // namespace tunewick
