#include "app/QtDialogs.h"

#include "core/ExportRules.h"
#include "forms/Placement.h"
#include "forms/Text.h"
#include "sound/SoundFileTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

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

// A message box that shows its text as written, wraps it at half the screen's width and
// sits in the middle of the screen, not over the window it belongs to.
class MessageBox : public QMessageBox {
public:
    MessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons, QApplication::activeWindow())
    {
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Qt sizes the box here, for a line of its own choosing, and puts it over its parent.
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        wrapAtHalfTheScreen();
        placeOnScreen(this);
    }

private:
    // The label that shows the text, known by what it shows; the icon's label shows a picture.
    QLabel* textLabel() const
    {
        for (QLabel* label : findChildren<QLabel*>())
            if (label->text() == text() && label->pixmap().isNull())
                return label;
        return nullptr;
    }

    void wrapAtHalfTheScreen()
    {
        QLabel* label = textLabel();
        if (!label || !layout())
            return;
        const int half = screen()->availableGeometry().width() / 2;
        label->setWordWrap(false);
        const int oneLine = label->sizeHint().width();
        label->setWordWrap(true);
        // A word longer than the line widens it: there is no break inside a word.
        label->setMinimumWidth(std::max(std::min(oneLine, half), label->minimumSizeHint().width()));
        layout()->activate();
        const int width = layout()->totalMinimumSize().width();
        setFixedSize(width,
                     layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalMinimumSize().height());
    }
};

// Icons and type names from the file's name alone. Qt's own provider reads a file to
// guess its type (QMimeDatabase::mimeTypeForFile by content), also on the window's thread,
// and a device such as the kernel's message file never answers.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override { return QFileIconProvider::icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimeTypes;
};

// Places a dialog once it has its size, as it is shown.
class PlaceWhenShown : public QObject {
public:
    PlaceWhenShown(QWidget* dialog, double down) : QObject(dialog), m_down(down) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            watched->removeEventFilter(this);
            placeOnScreen(static_cast<QWidget*>(watched), m_down);
        }
        return false;
    }

private:
    double m_down;
};

} // namespace

void QtDialogs::showError(const QString& message)
{
    MessageBox box(QMessageBox::Critical, m_title, message, QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::confirm(const QString& question)
{
    MessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc and the close box answer No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::warn(const QString& text)
{
    MessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok);
    box.exec();
}

void QtDialogs::inform(const QString& title, const QString& text)
{
    MessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

std::optional<QString> QtDialogs::chooseSoundFile()
{
    NameOnlyIconProvider icons;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("openDialog"));
    // Qt's own dialog everywhere, so it is the one that reads no file's content.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    new PlaceWhenShown(&dialog, 1.0 / 3);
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
    return pathFromDialog(m_lastSoundFile);
}

namespace {

const QString kOggFilter = QStringLiteral("Ogg Vorbis (*.ogg)");
const QString kMp3Filter = QStringLiteral("MP3 (*.mp3)");

QString filterOf(WebAudioFormat format)
{
    return format == WebAudioFormat::Mp3 ? kMp3Filter : kOggFilter;
}

WebAudioFormat formatOfFilter(const QString& filter)
{
    return filter == kOggFilter ? WebAudioFormat::OggVorbis : WebAudioFormat::Mp3;
}

QString extensionOfFilter(const QString& filter)
{
    return QString::fromLatin1(extensionOf(formatOfFilter(filter)));
}

} // namespace

std::optional<ExportTarget> QtDialogs::chooseExportFile(const QString& proposedPath)
{
    NameOnlyIconProvider icons;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("exportDialog"));
    // As the Open dialog: Qt's own, reading no file's content, placed the same way.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    new PlaceWhenShown(&dialog, 1.0 / 3);
    dialog.setWindowTitle(QStringLiteral("Export Web Audio"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The default first: it plays in every current browser.
    dialog.setNameFilters({filterOf(kDefaultWebAudioFormat), filterOf(WebAudioFormat::OggVorbis)});
    dialog.setDefaultSuffix(QString::fromLatin1(extensionOf(kDefaultWebAudioFormat)));
    dialog.selectFile(proposedPath);
    // Switching the filter switches the name's extension with it, so the name the dialog asked
    // about overwriting is the name that gets written.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString extension = extensionOfFilter(filter);
        dialog.setDefaultSuffix(extension);
        const QStringList typed = dialog.selectedFiles();
        if (typed.isEmpty())
            return;
        const QFileInfo name(typed.constFirst());
        if (!name.fileName().isEmpty() && webAudioFormatFor(QFile::encodeName(name.fileName())))
            dialog.selectFile(name.completeBaseName() + u'.' + extension);
    });
    // Qt's own dialog lays its controls out in a grid; the option goes in a row below them.
    auto* loop = new QCheckBox(QStringLiteral("&Loop: the page plays the sound again and again"), &dialog);
    loop->setObjectName(QStringLiteral("loopBox"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(loop, grid->rowCount(), 0, 1, grid->columnCount());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return ExportTarget{carryPath(pathBytes(pathFromDialog(dialog.selectedFiles().constFirst()))),
                        formatOfFilter(dialog.selectedNameFilter()), loop->isChecked()};
}

} // namespace tunewick
