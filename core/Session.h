#pragma once

#include "core/FilePath.h"
#include "core/PreferenceLines.h"
#include "core/Snippet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tunewick {

// Which folder the snippet names, when it names one.
enum class FolderSource { Online, Local };

// Which form the snippet takes.
enum class SnippetMode { Bgsound, Embed, Both };

// What the window's controls show; the window copies it onto its widgets after every action.
struct SessionView {
    bool includeFolder = false;
    FolderSource source = FolderSource::Online;
    SnippetMode mode = SnippetMode::Bgsound;
    // The Include Directory box and the two folder options; Both takes them away.
    bool folderControlsEnabled = true;
    // The button that chooses a sound file; Both hides it.
    bool openShown = true;
    // Example lies over Clear: one of the two shows.
    bool exampleShown = true;
    // A web audio file was exported, so its snippet can be composed again.
    bool webAudioSnippetAvailable = false;
    // A sound file is open and no export runs, so one can start.
    bool exportAvailable = false;
};

// The last web audio file exported, as its snippet names it.
struct ExportedSound {
    FilePath path;            // where it was written
    QByteArray soundFileName; // what it was exported from, as the bgsound tag names it
    bool loop = false;
};

// The folder fields' texts as a step filled them.
struct FolderFields {
    QByteArray online;
    QByteArray local;
};

// The main window's rules without its widgets: it owns the snippet state, the preference lines
// and the start folder, takes the user's actions and yields what the window shows.
//
// Setting an option from within a step runs that option's own step at once, in the middle of
// the step that set it, when the option really changes (as a click on it would); the results
// depend on that order, which the steps below spell out.
class Session {
public:
    static constexpr char kBothQuestion[] = "All other options must be set first, do you wish to continue ?";
    static constexpr char kStartCaption[] = " Tunewick - Pellmoor";

    // The start-up fill takes the start folder from startFolder: the current folder, unless a
    // test names another.
    explicit Session(std::function<QByteArray()> startFolder = captureStartFolder);

    // The folder fields as the user left them; the steps that take a folder read these.
    void setFolderFields(const QByteArray& online, const QByteArray& local);

    // The start-up fill; Clear runs it again.
    void start();
    // The Include Directory box or a folder option set, by the user or by a step: the
    // option's own step runs only when it really changes.
    void setIncludeFolder(bool on);
    void chooseSource(FolderSource source);
    // Both asks first; declined, the mode goes back to the one before it.
    void chooseMode(SnippetMode mode, const std::function<bool(const QString& question)>& confirm);
    void example();
    void clear();
    void saveDefaults();
    // A sound file was chosen: its name goes into the snippet and the caption, whether or not
    // the file can then be opened.
    void soundFileChosen(const FilePath& path);
    // What the player made of the file chosen last: open, or not one it can play.
    void soundFileOpened(bool opened);
    // An export of the open file started, or ended however it ended.
    void exportStarted();
    void exportEnded();
    // A web audio file was written for the sound file: the snippet becomes the one that plays it.
    void webAudioExported(const FilePath& outputPath, bool loop = false);
    // The last exported file's snippet again, with the folder prefix as it stands now: a folder
    // option recomposes the classic form and replaces it.
    void webAudioSnippetAgain();

    const SessionView& view() const { return m_view; }
    // The caption, as the system's bytes.
    const QByteArray& caption() const { return m_caption; }
    // The snippet box's new text, once per replacement; nothing when no step replaced it, so
    // hand edits stay.
    std::optional<QByteArray> takeSnippetText() { return std::exchange(m_snippetText, std::nullopt); }
    // The folder fields' new texts, once per fill; nothing while no step filled them.
    std::optional<FolderFields> takeFilledFields() { return std::exchange(m_filledFields, std::nullopt); }

    const SnippetState& snippet() const { return m_snippet; }
    const std::optional<ExportedSound>& lastExport() const { return m_lastExport; }
    // The sound file open in the player, which an export reads; empty while none is.
    const FilePath& openSoundFile() const { return m_openSoundFile; }
    const PreferenceLines& preferenceLines() const { return m_lines; }
    const FolderFields& folderFields() const { return m_fields; }

private:
    // The steps that run when an option changes.
    void includeFolderChanged();
    void onlineChosen();
    void localChosen();
    void bgsoundChosen();
    void embedChosen();
    void bothChosen(const std::function<bool(const QString& question)>& confirm);

    // Setting the mode from a step: its own step runs only when it really changes.
    void setMode(SnippetMode mode);

    // A mode other than Both: the folder controls come back and the snippet shows its pieces.
    void selectMode(MarkupPieces pieces);
    QByteArray selectedFolder() const;
    void fillFields(const QByteArray& online, const QByteArray& local);
    void showSnippet(const QByteArray& text) { m_snippetText = text; }
    void showComposed() { showSnippet(m_snippet.compose()); }
    void updateExportAvailable() { m_view.exportAvailable = !m_openSoundFile.isEmpty() && !m_exportRunning; }

    SessionView m_view;
    SnippetState m_snippet;
    PreferenceLines m_lines;
    std::function<QByteArray()> m_captureStartFolder;
    QByteArray m_startFolder;
    FolderFields m_fields;
    // What a declined Both goes back to.
    SnippetMode m_modeBeforeBoth = SnippetMode::Bgsound;
    QByteArray m_caption = kStartCaption;
    std::optional<QByteArray> m_snippetText;
    std::optional<FolderFields> m_filledFields;
    std::optional<ExportedSound> m_lastExport;
    FilePath m_chosenSoundFile;
    FilePath m_openSoundFile;
    bool m_exportRunning = false;
};

} // namespace tunewick
