#include "QtDialogs.h"

#include "SoundFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tunewick {

namespace {

// A pattern that matches the extension in any case, in Qt's dialog and in GTK's alike.
QString anyCase(const QString& extension)
{
    QString pattern = QStringLiteral("*.");
    for (const QChar c : extension)
        pattern += c.isLetter() ? QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']') : QString(c);
    return pattern;
}

QStringList soundFileFilters()
{
    QStringList all;
    for (const QString& extension : soundFileExtensions())
        all << anyCase(extension);
    return {QStringLiteral("Midi (.mid) (%1)").arg(anyCase(QStringLiteral("mid"))),
            QStringLiteral("Wave (.wav) (%1)").arg(anyCase(QStringLiteral("wav"))),
            QStringLiteral("All sound files (%1)").arg(all.join(QLatin1Char(' ')))};
}

} // namespace

void QtDialogs::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtDialogs::confirm(const QString& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close box answer No.
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<QString> QtDialogs::chooseSoundFile()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // No existence check: a typed name of a missing file is taken, and fails to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = soundFileFilters();
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("mid"));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!m_lastFilter.isEmpty())
        dialog.selectNameFilter(m_lastFilter);
    if (!m_lastSoundFile.isEmpty())
        dialog.selectFile(m_lastSoundFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastSoundFile = dialog.selectedFiles().constFirst();
    // With the patterns hidden, the dialog names the filter by its description alone.
    const QString selected = dialog.selectedNameFilter();
    for (const QString& filter : filters)
        if (filter == selected || filter.startsWith(selected + QStringLiteral(" (")))
            m_lastFilter = filter;
    return m_lastSoundFile;
}

namespace {

const QString kOggFilter = QStringLiteral("Ogg Vorbis (*.ogg)");
const QString kMp3Filter = QStringLiteral("MP3 (*.mp3)");

QString extensionOf(WebAudioFormat format)
{
    return format == WebAudioFormat::Mp3 ? QStringLiteral("mp3") : QStringLiteral("ogg");
}

WebAudioFormat formatOfFilter(const QString& filter)
{
    return filter == kMp3Filter ? WebAudioFormat::Mp3 : WebAudioFormat::OggVorbis;
}

} // namespace

std::optional<ExportTarget> QtDialogs::chooseExportFile(const QString& proposedPath)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setWindowTitle(QStringLiteral("Export Web Audio"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kOggFilter, kMp3Filter});
    dialog.setDefaultSuffix(extensionOf(WebAudioFormat::OggVorbis));
    dialog.selectFile(proposedPath);
    // Switching the filter switches the name's extension with it, so the name the dialog asked
    // about overwriting is the name that gets written.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString extension = extensionOf(formatOfFilter(filter));
        dialog.setDefaultSuffix(extension);
        const QStringList typed = dialog.selectedFiles();
        if (typed.isEmpty())
            return;
        const QFileInfo name(typed.constFirst());
        if (!name.fileName().isEmpty() && webAudioFormatFor(name.fileName().toLocal8Bit()))
            dialog.selectFile(name.completeBaseName() + u'.' + extension);
    });
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const WebAudioFormat format = formatOfFilter(dialog.selectedNameFilter());
    QString path = dialog.selectedFiles().constFirst();
    // The filter decides what is written, and the name says so.
    if (webAudioFormatFor(path.toLocal8Bit()) != format)
        path += u'.' + extensionOf(format);
    return ExportTarget{path, format};
}

} // namespace tunewick
