/*
 * Moves the process into a rebuilt root in steps that rely on one another: new namespaces, private
 * mounts, a tmpfs filled entry by entry from the old root, then the chroot. The first step that
 * fails ends the run with its name and the errno text; an empty result means success. Nothing is
 * undone on failure, so the process may be left with part of the mounts made.
 */
#include "tests/support/PrivateRoot.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray failed(const char* step)
{
    return QByteArray(step) + ": " + std::strerror(errno);
}

// The kernel takes an id map in a single write, so a short write counts as failure and is not
// resumed.
bool writeFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return whole;
}

// Without root, a user namespace maps us to its root so that the mount namespace is ours.
QByteArray enterNamespaces()
{
    if (geteuid() == 0)
        return unshare(CLONE_NEWNS) == 0 ? QByteArray() : failed("unshare");
    // Read before unshare(): inside the new user namespace, while nothing is mapped, both calls
    // would give the overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return failed("unshare");
    // Without privileges the kernel refuses gid_map until setgroups is denied, hence the order.
    // Each map covers one id: 0 inside stands for our own outside.
    if (!writeFile("/proc/self/setgroups", "deny")
        || !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return failed("mapping the user");
    return {};
}

} // namespace

QByteArray enterPrivateRoot()
{
    if (QByteArray reason = enterNamespaces(); !reason.isEmpty())
        return reason;
    // Otherwise the mounts made below could propagate back to the system's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the mounts private");
    // A /tmp of our own holds the new root, so nothing is left behind when the process ends.
    if (mount("tunewick-tmp", "/tmp", "tmpfs", 0, "size=16m,mode=1777") != 0)
        return failed("mounting a private /tmp");
    const std::string newRoot = "/tmp/root";
    if (mkdir(newRoot.c_str(), 0755) != 0)
        return failed("mkdir");
    DIR* root = opendir("/");
    if (root == nullptr)
        return failed("opendir /");
    QByteArray reason;
    while (const dirent* entry = readdir(root)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string from = "/" + name;
        const std::string to = newRoot + from;
        struct stat status {};
        if (lstat(from.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) { // /lib, /bin and the like on a merged /usr
            char target[4096];
            const ssize_t length = readlink(from.c_str(), target, sizeof target - 1);
            if (length < 0 || symlink(std::string(target, size_t(length)).c_str(), to.c_str()) != 0) {
                reason = failed("copying a link");
                break;
            }
            continue;
        }
        // A bind needs a target of its source's kind: a directory for a directory, a plain file
        // for anything else.
        if (S_ISDIR(status.st_mode) ? mkdir(to.c_str(), 0755) != 0 : mknod(to.c_str(), S_IFREG | 0644, 0) != 0) {
            reason = failed("making a mount point");
            break;
        }
        // MS_REC brings along what is mounted below an entry, such as /dev/pts under /dev.
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            reason = failed("binding the real root's entries");
            break;
        }
    }
    closedir(root);
    if (!reason.isEmpty())
        return reason;
    // chroot() leaves the working directory in the old tree, so its path is taken now and looked
    // up again afterwards.
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr)
        return failed("getcwd");
    if (chroot(newRoot.c_str()) != 0)
        return failed("chroot");
    // The same folder, now reached through the new root's binds.
    return chdir(here) == 0 ? QByteArray() : failed("chdir");
}
