#pragma once

#include "core/FilePath.h"

#include <QByteArray>

#include <optional>

#include <sys/stat.h>

namespace tunewick {

// How a replacement treats what it finds at the path, and what it does where the safe way is
// closed; one row for each kind of file the program writes.
struct ReplacementRules {
    enum class Links {
        // A link's place takes a new file of the user's; its target stays as it was.
        Replace,
        // A link that is the user's all the way to a regular file (FileEntry.h) stays a link and
        // its target is replaced; any other link is not a file to write.
        FollowOwn,
    };
    enum class Cornered {
        Refuse,
        // Where no new file can be made beside the old one, or it could not keep the old one's
        // owner and group, the old file is emptied and written in place.
        RewriteInPlace,
    };
    enum class Texts {
        // "Cannot write PATH: CAUSE", whatever failed.
        Detailed,
        // "Cannot create file PATH" while the new file is made, "Stream write error" once it is
        // being written.
        Plain,
    };
    Links links;
    Cornered cornered;
    Texts texts;
};

// The web audio file: never through a link, never torn, and its failures said in full.
inline constexpr ReplacementRules kExportReplacement{
    ReplacementRules::Links::Replace, ReplacementRules::Cornered::Refuse, ReplacementRules::Texts::Detailed};
// The preference file, as the program has always written it.
inline constexpr ReplacementRules kPreferenceReplacement{
    ReplacementRules::Links::FollowOwn, ReplacementRules::Cornered::RewriteInPlace, ReplacementRules::Texts::Plain};

// A new version of a file, written unseen in the file's folder and put in its place whole, so
// the path holds the old file or the whole new one and a kill leaves nothing else behind.
//
// The new file has no name until commit() (an O_TMPFILE); only where the file system refuses
// such files does it get a short hidden name, removed again unless committed, and by the next
// writer in the folder when a kill left it. A replaced file keeps its owner, group and mode
// (never a set-id or sticky bit), or is not replaced that way; a read-only one is refused.
// What else it refuses, and what it does instead, the rules say.
class FileReplacement {
public:
    enum class Temporary {
        Unnamed,
        Named, // as where the file system refuses unnamed files
    };

    // Raises Error as the rules' texts say.
    FileReplacement(const FilePath& path, const ReplacementRules& rules, Temporary temporary = Temporary::Unnamed);
    // Without a commit, the new file goes (rewritten in place, the old file stays emptied).
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new file, open for reading and writing.
    int fd() const { return m_fd; }
    bool isUnnamed() const { return m_temporary.isEmpty(); }

    // Syncs the new file and puts it in place of the old one; raises Error as below.
    void commit();

    // Raises the rules' text for a system error met while writing the new file.
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const QByteArray& cause) const;

private:
    void inspect();
    void inspectFollowingOwnLinks();
    void open(Temporary temporary);
    void openUnnamed();
    bool openNamed();
    bool keepOwnerAndMode() const;
    bool openInPlace();
    void linkIntoPlace();
    void discard() noexcept;
    [[noreturn]] void refuse(int error) const;
    [[noreturn]] void refuse(const QByteArray& cause) const;

    ReplacementRules m_rules;
    QByteArray m_path;
    // What is replaced: the path, or the end of the user's own links.
    QByteArray m_target;
    QByteArray m_folder;
    QByteArray m_temporary; // the fallback's name; empty for an unnamed file
    bool m_replaces = false;
    bool m_inPlace = false;
    struct stat m_old {};
    int m_fd = -1;
};

// Replaces the file at path with bytes, byte for byte, under the rules; with a mode, the new
// file has that one, whatever the old one's was.
void replaceFile(const FilePath& path, const QByteArray& bytes, const ReplacementRules& rules,
                 std::optional<mode_t> mode = std::nullopt);

// What a system error means for a file being written, in words, without a full stop.
QByteArray writeErrorCause(int error, const QByteArray& folder);

} // namespace tunewick
