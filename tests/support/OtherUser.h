#pragma once

#include "tests/support/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// Ids no account on a test machine is expected to have.
inline constexpr uid_t kOtherUid = 4242;
inline constexpr gid_t kOtherGid = 4343;
inline constexpr uid_t kGroupMemberUid = 4244;

// Runs act in a child process as uid, gid and groups, and returns what it returned (an error
// text, "" for none). Needs root.
std::string asUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& act);

// Runs act as a user without root's rights over the folder: as root, the folder and what it
// holds are handed to kOtherUid and act runs as that user; otherwise act runs here.
std::string asOrdinaryUser(const TempFolder& folder, const std::function<std::string()>& act);
