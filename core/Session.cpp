/*
 * Turns the user's choices into snippet text and preference lines, which the window then picks up.
 * An option setter compares the new value with the view, stores it and runs that option's step,
 * which updates the in-memory lines and the snippet state and queues new text. Steps run inside
 * one another, so one action may queue text several times and the last one stands. start() fills
 * the session and writes a missing preference file; after that, changed lines reach the disk
 * through saveDefaults().
 */
#include "core/Session.h"

#include "core/StartFolder.h"

namespace tunewick {

// Leaves the snippet and the preference lines alone: an edited folder shows up when a later step
// reads the fields. Nothing is queued for the window, whose own text this is.
void Session::setFolderFields(const QByteArray& online, const QByteArray& local)
{
    m_fields = {online, local};
}

void Session::fillFields(const QByteArray& online, const QByteArray& local)
{
    m_fields = {online, local};
    m_filledFields = m_fields;
}

QByteArray Session::selectedFolder() const
{
    return m_view.source == FolderSource::Online ? m_fields.online : m_fields.local;
}

void Session::setIncludeFolder(bool on)
{
    if (m_view.includeFolder == on)
        return;
    // Stored before the step runs, because the step reads the view to tell on from off.
    m_view.includeFolder = on;
    includeFolderChanged();
}

void Session::chooseSource(FolderSource source)
{
    if (m_view.source == source)
        return;
    m_view.source = source;
    if (source == FolderSource::Online)
        onlineChosen();
    else
        localChosen();
}

void Session::setMode(SnippetMode mode)
{
    if (m_view.mode == mode)
        return;
    m_view.mode = mode;
    if (mode == SnippetMode::Bgsound)
        bgsoundChosen();
    else if (mode == SnippetMode::Embed)
        embedChosen();
}

Session::Session(std::function<QByteArray()> startFolder) : m_captureStartFolder(std::move(startFolder)) {}

void Session::start()
{
    m_startFolder = m_captureStartFolder();
    const QByteArray path = preferenceFilePath(m_startFolder);
    const bool stored = preferenceFileExists(path);
    // A load that raises ends the start here, with the fields and options as they were.
    if (stored)
        m_lines.load(path);
    // In a new session the first values ("0", "", "1", "", "1") match the view's defaults, so none
    // of the setters below runs a step and the text comes from the final compose.
    const StartValues values = stored ? m_lines.startValues() : firstStartValues();
    fillFields(values.onlineFolder, values.localFolder);
    // Without a file the lines are stored as they stand, after the fields were emptied: a
    // failing save leaves them empty.
    if (!stored)
        m_lines.save(path);

    setIncludeFolder(values.include == "1");
    chooseSource(values.source == "1" ? FolderSource::Online : FolderSource::Local);
    if (values.mode == "1")
        setMode(SnippetMode::Bgsound);
    else if (values.mode == "2")
        setMode(SnippetMode::Embed);

    // An option that already had its stored value ran no step, so after a refill the prefix could
    // still be the earlier folder; it is taken again from the new fields.
    if (m_view.includeFolder)
        m_snippet.setFolderPrefix(selectedFolder());

    // Replaces the pieces a mode step may just have set: going from Embed to "1" leaves the
    // two-space bgsound opening, and this puts back the one-space form.
    switch (m_view.mode) {
    case SnippetMode::Bgsound:
        m_snippet.setModePieces(MarkupPieces::StartupBgsound);
        break;
    case SnippetMode::Embed:
        m_snippet.setModePieces(MarkupPieces::Embed);
        break;
    case SnippetMode::Both:
        m_snippet.setModePieces(MarkupPieces::ScriptPlaceholder);
        break;
    }
    showComposed();
}

void Session::includeFolderChanged()
{
    if (m_view.includeFolder) {
        m_lines.writeLine(PreferenceLine::IncludeFolder, "1");
        m_snippet.setFolderPrefix(selectedFolder());
    } else {
        m_snippet.clearFolderPrefix();
        m_lines.writeLine(PreferenceLine::IncludeFolder, "0");
    }
    showComposed();
}

void Session::onlineChosen()
{
    // The choice is recorded even while the folder is left out; the snippet then stays untouched,
    // hand edits included.
    m_lines.writeLine(PreferenceLine::Source, "1");
    if (!m_view.includeFolder)
        return;
    m_snippet.setFolderPrefix(m_fields.online);
    showComposed();
}

void Session::localChosen()
{
    m_lines.writeLine(PreferenceLine::Source, "0");
    if (!m_view.includeFolder)
        return;
    m_snippet.setFolderPrefix(m_fields.local);
    showComposed();
}

void Session::chooseMode(SnippetMode mode, const std::function<bool(const QString& question)>& confirm)
{
    if (m_view.mode == mode)
        return;
    if (mode != SnippetMode::Both) {
        setMode(mode);
        return;
    }
    // Set before the question, so that a declined Both counts as a change in setMode() and the
    // earlier mode's step really runs.
    m_view.mode = mode;
    bothChosen(confirm);
}

void Session::selectMode(MarkupPieces pieces)
{
    m_view.folderControlsEnabled = true;
    m_view.openShown = true;
    m_snippet.setModePieces(pieces);
    showComposed();
}

void Session::bgsoundChosen()
{
    m_modeBeforeBoth = SnippetMode::Bgsound;
    selectMode(MarkupPieces::OptionBgsound);
    m_lines.writeLine(PreferenceLine::Mode, "1");
}

void Session::embedChosen()
{
    m_modeBeforeBoth = SnippetMode::Embed;
    selectMode(MarkupPieces::Embed);
    m_lines.writeLine(PreferenceLine::Mode, "2");
}

void Session::bothChosen(const std::function<bool(const QString& question)>& confirm)
{
    if (!confirm(QString::fromLatin1(kBothQuestion))) {
        // Declined: the mode that was on comes back and its step runs again.
        setMode(m_modeBeforeBoth);
        return;
    }
    const QByteArray script = m_snippet.buildScriptSnippet();
    m_view.folderControlsEnabled = false;
    // Uncovers the inert greyed copy beneath.
    m_view.openShown = false;
    showSnippet(script);
    // Both is never stored: the next start comes up in BGsound.
    m_lines.writeLine(PreferenceLine::Mode, "1");
}

void Session::example()
{
    // The include step reads the fields before they take the example folders.
    setIncludeFolder(true);
    fillFields(kExampleOnlineFolder, kExampleLocalFolder);
    chooseSource(FolderSource::Online);
    setMode(SnippetMode::Bgsound);
    // Queued last, since the steps above may have queued composed text of their own.
    showSnippet(exampleSnippet());
    // Uncovers Clear beneath.
    m_view.exampleShown = false;
}

void Session::clear()
{
    m_view.exampleShown = true;
    start();
}

void Session::saveDefaults()
{
    // The include, source and mode lines were kept up to date by their steps; the folder texts
    // enter the lines here.
    m_lines.writeLine(PreferenceLine::OnlineFolder, m_fields.online);
    m_lines.writeLine(PreferenceLine::LocalFolder, m_fields.local);
    // Started in a folder that was already gone, no start folder was ever captured; an empty
    // one would put the file at the root of the file system.
    if (m_startFolder.isEmpty())
        m_startFolder = m_captureStartFolder();
    m_lines.save(preferenceFilePath(m_startFolder));
}

void Session::soundFileChosen(const FilePath& path)
{
    m_snippet.setSoundFileName(soundFileNameOf(path.bytes()));
    m_caption = "Tunewick - " + m_snippet.soundFileName();
    showComposed();
    m_chosenSoundFile = path;
    // No export can start until the player reports on the new file.
    m_openSoundFile = {};
    updateExportAvailable();
}

void Session::soundFileOpened(bool opened)
{
    m_openSoundFile = opened ? m_chosenSoundFile : FilePath();
    updateExportAvailable();
}

void Session::exportStarted()
{
    m_exportRunning = true;
    updateExportAvailable();
}

void Session::exportEnded()
{
    m_exportRunning = false;
    updateExportAvailable();
}

void Session::webAudioExported(const FilePath& outputPath, bool loop)
{
    // Keeps the sound file's name as it is now, so choosing another file later does not change
    // what the repeated snippet names.
    m_lastExport = ExportedSound{outputPath, m_snippet.soundFileName(), loop};
    m_view.webAudioSnippetAvailable = true;
    webAudioSnippetAgain();
}

void Session::webAudioSnippetAgain()
{
    if (m_lastExport)
        showSnippet(webAudioSnippet(m_snippet.folderPrefix(), m_lastExport->path.fileName(),
                                    m_lastExport->soundFileName, m_lastExport->loop));
}

} // namespace tunewick
