/*
 * Runs a test's action under another user id and brings its text back. The ids are changed in a
 * forked child, so the calling process keeps its own, and the text returns through a pipe.
 */
#include "tests/support/OtherUser.h"

#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

std::string asUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& act)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        close(channel[0]);
        std::string result;
        // The user id goes last: once root is given up, the groups can no longer be changed.
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0
            || setresuid(uid, uid, uid) != 0) {
            result = "cannot become the user";
        } else {
            try {
                result = act();
            } catch (const std::exception& e) {
                result = e.what();
            }
        }
        (void)!write(channel[1], result.data(), result.size());
        // Leaves without the exit handlers and stream buffers inherited from the parent.
        _exit(0);
    }
    // With this end still open here, the read loop would never see end of file.
    close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed";
    return result;
}

std::string asOrdinaryUser(const TempFolder& folder, const std::function<std::string()>& act)
{
    if (geteuid() != 0)
        return act();
    const std::string top = folder.path().toStdString();
    if (lchown(top.c_str(), kOtherUid, kOtherGid) != 0)
        return "cannot hand the folder over";
    // lchown changes a symbolic link itself, not its target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        if (lchown(entry.path().c_str(), kOtherUid, kOtherGid) != 0)
            return "cannot hand " + entry.path().string() + " over";
    return asUser(kOtherUid, kOtherGid, {}, act);
}
