#include "sound/SoundFonts.h"

#include "core/Error.h"
#include "system/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunewick {

namespace {

constexpr qint64 kChunkHead = 8;
// A preset header: name (20), program (2), bank (2), then indexes and flags.
constexpr qint64 kPresetRecord = 38;
// Far more presets than any bank has: a larger list is a damaged file, not read.
constexpr qint64 kMaxPresetList = kPresetRecord * 65536;
constexpr int kMelodicBank = 0;
constexpr int kGeneralMidiPrograms = 128;
// Some banks leave out a program or two (a second helicopter, a gunshot).
constexpr int kProgramsForgiven = 8;

const char* const kSettingsKey = "soundfont";

// The file itself, links and dot folders resolved, whatever its bytes; as given where it
// cannot be resolved.
FilePath realFile(const FilePath& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    FilePath resolved{QByteArray(real)};
    std::free(real);
    return resolved;
}

// A path is kept in the settings as the text it reads as, and one that is not UTF-8 as its
// bytes, which text would lose.
QVariant storedValue(const FilePath& path)
{
    const QString text = QString::fromUtf8(path.bytes());
    return text.toUtf8() == path.bytes() ? QVariant(text) : QVariant(path.bytes());
}

FilePath storedPath(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return FilePath(value.toByteArray());
    return FilePath(QFile::encodeName(value.toString()));
}

struct Chunk {
    QByteArray id;
    qint64 start = 0; // of its data
    qint64 size = 0;
};

std::optional<Chunk> chunkAt(QFile& file, qint64 at)
{
    if (!file.seek(at))
        return std::nullopt;
    const QByteArray head = file.read(kChunkHead);
    if (head.size() != kChunkHead)
        return std::nullopt;
    return Chunk{head.left(4), at + kChunkHead, qint64(qFromLittleEndian<quint32>(head.constData() + 4))};
}

// The chunk after this one. RIFF pads an odd size to an even one, which some writers of SF3
// files leave out: the unpadded place is taken when the padded one holds no chunk.
std::optional<Chunk> nextChunk(QFile& file, const Chunk& chunk, qint64 end)
{
    const qint64 unpadded = chunk.start + chunk.size;
    const qint64 padded = unpadded + (chunk.size & 1);
    for (const qint64 at : {padded, unpadded}) {
        if (at + kChunkHead > end)
            continue;
        std::optional<Chunk> next = chunkAt(file, at);
        if (next && next->id == "LIST")
            return next;
        if (at == unpadded && next)
            return next;
    }
    return std::nullopt;
}

// Programs with a preset in bank 0, from the preset list of the pdta list.
int melodicPrograms(QFile& file, const Chunk& pdta)
{
    const qint64 end = pdta.start + pdta.size;
    std::optional<Chunk> sub = chunkAt(file, pdta.start + 4);
    while (sub && sub->start + sub->size <= end) {
        if (sub->id == "phdr") {
            if (sub->size > kMaxPresetList || !file.seek(sub->start))
                return 0;
            const QByteArray list = file.read(sub->size);
            std::set<int> programs;
            // The last record only ends the list.
            for (qint64 at = 0; at + 2 * kPresetRecord <= list.size(); at += kPresetRecord) {
                const char* record = list.constData() + at;
                if (qFromLittleEndian<quint16>(record + 22) == kMelodicBank)
                    programs.insert(qFromLittleEndian<quint16>(record + 20));
            }
            return int(programs.size());
        }
        sub = sub->start + sub->size + kChunkHead <= end ? chunkAt(file, sub->start + sub->size + (sub->size & 1))
                                                         : std::nullopt;
    }
    return 0;
}

int rank(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("musescore_general")) || lower.startsWith(QLatin1String("musescore general")))
        return 0;
    if (lower.startsWith(QLatin1String("fluidr3")))
        return 1;
    if (lower.startsWith(QLatin1String("timgm6mb")))
        return 2;
    return 3;
}

bool isSoundFontName(const QString& name)
{
    return name.endsWith(QLatin1String(".sf2"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".sf3"), Qt::CaseInsensitive);
}

} // namespace

bool SoundFontHeader::isGeneralMidi() const
{
    return melodicPrograms >= kGeneralMidiPrograms - kProgramsForgiven;
}

std::optional<SoundFontHeader> readSoundFontHeader(const QByteArray& path)
{
    // By its bytes: a name that is not UTF-8 would not survive Qt's decoding.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat status {};
    // A pipe or a device would be read without end.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "sfbk")
        return std::nullopt;
    const qint64 end = std::min(file.size(), kChunkHead + qint64(qFromLittleEndian<quint32>(head.constData() + 4)));
    SoundFontHeader header;
    std::optional<Chunk> chunk = chunkAt(file, 12);
    while (chunk && chunk->start <= end) {
        if (chunk->id == "LIST" && file.seek(chunk->start) && file.read(4) == "pdta") {
            header.melodicPrograms = melodicPrograms(file, *chunk);
            break;
        }
        chunk = nextChunk(file, *chunk, end);
    }
    return header;
}

QString notASoundFontText(const FilePath& path)
{
    return QStringLiteral("%1 is not a soundfont (an SF2 or SF3 file)").arg(toUi(path));
}

void checkSoundFont(const FilePath& path)
{
    if (!readSoundFontHeader(path.bytes()))
        throw Error(notASoundFontText(path).toUtf8());
}

QStringList soundFontFolders(const QStringList& dataFolders)
{
    QStringList folders;
    for (const QString& data : dataFolders)
        for (const char* below : {"soundfonts", "sounds/sf2", "sounds/sf3"})
            folders << QDir(data).filePath(QLatin1String(below));
    return folders;
}

QStringList soundFontFolders()
{
    return soundFontFolders(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

std::vector<SoundFontFile> installedSoundFonts(const QStringList& folders)
{
    std::vector<SoundFontFile> found;
    std::set<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!isSoundFontName(entry.fileName()))
                continue;
            // Debian's alternatives links (default-GM.sf2) lead to a bank listed anyway.
            const QString real = entry.canonicalFilePath();
            if (real.isEmpty() || !seen.insert(real).second)
                continue;
            const FilePath path(QFile::encodeName(real));
            const std::optional<SoundFontHeader> header = readSoundFontHeader(path.bytes());
            if (header && header->isGeneralMidi())
                found.push_back({path, QFileInfo(real).fileName()});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const SoundFontFile& a, const SoundFontFile& b) {
        const int rankA = rank(a.name);
        const int rankB = rank(b.name);
        if (rankA != rankB)
            return rankA < rankB;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return found;
}

SoundFontChoice::SoundFontChoice(QString settingsFile, QStringList folders)
    : m_settingsFile(std::move(settingsFile))
    , m_folders(std::move(folders))
{
}

QString SoundFontChoice::userSettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("tunewick/tunewick.conf"));
}

std::vector<SoundFontFile> SoundFontChoice::offered() const
{
    std::vector<SoundFontFile> offered = installedSoundFonts(m_folders);
    const FilePath inUse = current();
    if (!inUse.isEmpty()
        && std::none_of(offered.begin(), offered.end(), [&](const SoundFontFile& file) { return file.path == inUse; }))
        offered.push_back({inUse, toUi(inUse.fileName())});
    return offered;
}

FilePath SoundFontChoice::current() const
{
    if (!m_thisRun.isEmpty())
        return m_thisRun;
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    FilePath remembered = storedPath(settings.value(QLatin1String(kSettingsKey)));
    // Kept while it is gone, so that it is back in use once the bank is installed again.
    if (!remembered.isEmpty() && readSoundFontHeader(remembered.bytes()))
        return remembered;
    const std::vector<SoundFontFile> installed = installedSoundFonts(m_folders);
    return installed.empty() ? FilePath() : installed.front().path;
}

void SoundFontChoice::choose(const FilePath& path)
{
    checkSoundFont(path);
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(kSettingsKey), storedValue(realFile(path)));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot save the soundfont's choice in %1").arg(m_settingsFile).toUtf8());
    m_thisRun = {};
}

void SoundFontChoice::useForThisRun(const FilePath& path)
{
    checkSoundFont(path);
    m_thisRun = realFile(path);
}

} // namespace tunewick
