#include "app/QtDialogs.h"

#include "core/ExportRules.h"
#include "forms/Placement.h"
#include "sound/SoundFileTypes.h"
#include "system/TextEncoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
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

std::optional<FilePath> QtDialogs::chooseSoundFile()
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
    // Where the last file chosen here was, else the start folder (the current one, which the
    // program never changes): never where a dialog was last left without a choice, which Qt
    // keeps for the next one, nor where another Qt program last browsed.
    if (m_lastSoundFile.isEmpty()) {
        dialog.setDirectory(startFolder());
    } else {
        dialog.setDirectory(QFileInfo(m_lastSoundFile).absolutePath());
        dialog.selectFile(m_lastSoundFile);
    }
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

std::optional<FilePath> QtDialogs::chooseSoundFontFile(const FilePath& current)
{
    NameOnlyIconProvider icons;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("soundFontDialog"));
    dialog.setWindowTitle(QStringLiteral("Soundfont"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    new PlaceWhenShown(&dialog, 1.0 / 3);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Any file can be picked: one that is not a soundfont is refused with its name.
    dialog.setNameFilters({QStringLiteral("Soundfonts (*.sf2 *.sf3)"), QStringLiteral("All files (*)")});
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!current.isEmpty())
        dialog.selectFile(toUi(current));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return pathFromDialog(dialog.selectedFiles().constFirst());
}

QString QtDialogs::startFolder()
{
    const QString current = QDir::currentPath();
    // A folder deleted since the start has no path; home is where the user goes then.
    return current.isEmpty() || !QFileInfo(current).isDir() ? QDir::homePath() : current;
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

// The level choices under the file type, as the command line's --loudness and --keep-level.
class LevelChoice {
public:
    LevelChoice(QFileDialog& dialog, const ExportLevel& shown)
    {
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        if (!grid)
            return;
        auto* label = new QLabel(QStringLiteral("&Level:"), &dialog);
        label->setObjectName(QStringLiteral("levelLabel"));
        auto* row = new QWidget(&dialog);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        m_rule = new QComboBox(row);
        m_rule->setObjectName(QStringLiteral("levelCombo"));
        m_rule->addItem(QStringLiteral("MIDI at %1 LUFS, recordings as they are").arg(ExportLevel::kDefaultLufs));
        m_rule->addItem(QStringLiteral("Every file at"));
        m_rule->addItem(QStringLiteral("Keep the level as it is"));
        m_target = new QDoubleSpinBox(row);
        m_target->setObjectName(QStringLiteral("loudnessSpin"));
        m_target->setAccessibleName(QStringLiteral("Loudness"));
        m_target->setRange(ExportLevel::kLowestLufs, ExportLevel::kHighestLufs);
        m_target->setDecimals(1);
        m_target->setSingleStep(1);
        m_target->setSuffix(QStringLiteral(" LUFS"));
        m_target->setValue(shown.targetLufs);
        rowLayout->addWidget(m_rule, 1);
        rowLayout->addWidget(m_target);
        label->setBuddy(m_rule);
        const auto showTarget = [this] { m_target->setEnabled(m_rule->currentIndex() == kTarget); };
        QObject::connect(m_rule, &QComboBox::currentIndexChanged, m_target, showTarget);
        m_rule->setCurrentIndex(shown.rule == ExportLevel::Rule::Target     ? kTarget
                                    : shown.rule == ExportLevel::Rule::Keep ? kKeep
                                                                            : kDefault);
        showTarget();
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0);
        grid->addWidget(row, at, 1);
        // In the tab order after the file type, before the buttons.
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            QWidget::setTabOrder(types, m_rule);
            QWidget::setTabOrder(m_rule, m_target);
        }
    }

    ExportLevel chosen() const
    {
        ExportLevel level;
        if (!m_rule)
            return level;
        level.targetLufs = m_target->value();
        level.rule = m_rule->currentIndex() == kTarget ? ExportLevel::Rule::Target
            : m_rule->currentIndex() == kKeep          ? ExportLevel::Rule::Keep
                                                       : ExportLevel::Rule::Default;
        if (level.rule == ExportLevel::Rule::Default)
            level.targetLufs = ExportLevel::kDefaultLufs;
        return level;
    }

private:
    static constexpr int kDefault = 0;
    static constexpr int kTarget = 1;
    static constexpr int kKeep = 2;
    QComboBox* m_rule = nullptr;
    QDoubleSpinBox* m_target = nullptr;
};

} // namespace

std::optional<ExportTarget> QtDialogs::chooseExportFile(const FilePath& proposedPath)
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
    // In the sound file's folder, also for a name relative to the start folder.
    const QFileInfo proposed(QDir(startFolder()), toUi(proposedPath));
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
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
    const LevelChoice level(dialog, m_lastLevel);
    // Qt's own dialog lays its controls out in a grid; the option goes in a row below them.
    auto* loop = new QCheckBox(QStringLiteral("&Loop: the page plays the sound again and again"), &dialog);
    loop->setObjectName(QStringLiteral("loopBox"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(loop, grid->rowCount(), 0, 1, grid->columnCount());
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastLevel = level.chosen();
    // The proposal taken as it is goes back as it came, so its bytes are kept.
    const QString chosen = dialog.selectedFiles().constFirst();
    return ExportTarget{chosen == proposed.absoluteFilePath() ? proposedPath : pathFromDialog(chosen),
                        formatOfFilter(dialog.selectedNameFilter()), m_lastLevel, loop->isChecked()};
}

} // namespace tunewick
