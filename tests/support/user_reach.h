// Whether another user can reach and run a file, and a program copied where that user can run it.
// A checkout inside a private home (root's is 0700 on Debian) is out of reach of the users that
// tests run servers and filters as.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kv::test {

struct OtherUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};

inline std::optional<OtherUser> findUser(const char* name) {
  const passwd* entry = ::getpwnam(name);
  if (!entry) return std::nullopt;
  return OtherUser{entry->pw_uid, entry->pw_gid, entry->pw_name};
}

namespace detail {

// Exit codes of the probe child.
constexpr int kReachable = 0;
constexpr int kCannotSwitch = 100;
// 101 + i: the i-th step of the path (the file itself last) is the first the user cannot pass.
constexpr int kFirstFolder = 101;
// Exit codes end at 255.
constexpr std::size_t kMostSteps = 255 - kFirstFolder;

// The folders from the root down to the file's own, then the file.
inline std::vector<std::filesystem::path> stepsTo(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> steps;
  const std::filesystem::path absolute = std::filesystem::absolute(file).lexically_normal();
  std::filesystem::path walked = absolute.root_path();
  steps.push_back(walked);
  for (const std::filesystem::path& part : absolute.relative_path().parent_path()) {
    walked /= part;
    steps.push_back(walked);
  }
  steps.push_back(absolute);
  return steps;
}

}  // namespace detail

// Empty when user can pass every folder on the way to path and, with executable, run path itself;
// otherwise why not. The kernel decides, in a child switched to the user, so group lists and
// access control lists count as they will for the real run. Needs root unless user is this one.
inline std::string whyUserCannotReach(const OtherUser& user, const std::filesystem::path& path,
                                      bool executable) {
  const std::vector<std::filesystem::path> steps = detail::stepsTo(path);
  if (steps.size() > detail::kMostSteps) return "too deep to check: " + path.string();
  const pid_t child = ::fork();
  if (child == 0) {
    if (user.uid != ::geteuid() && (::initgroups(user.name.c_str(), user.gid) != 0 ||
                                    ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
      ::_exit(detail::kCannotSwitch);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
      if (::access(steps[i].c_str(), X_OK) != 0)
        ::_exit(detail::kFirstFolder + static_cast<int>(i));
    if (::access(steps.back().c_str(), executable ? X_OK : F_OK) != 0)
      ::_exit(detail::kFirstFolder + static_cast<int>(steps.size() - 1));
    ::_exit(detail::kReachable);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return "cannot start a process as " + user.name;
  const int code = WEXITSTATUS(status);
  if (code == detail::kReachable) return {};
  if (code == detail::kCannotSwitch) return "cannot switch to the user " + user.name;
  const std::size_t step = static_cast<std::size_t>(code - detail::kFirstFolder);
  if (step + 1 < steps.size()) return user.name + " cannot pass the folder " + steps[step].string();
  return user.name + (executable ? " cannot run " : " cannot find ") + steps.back().string();
}

// A copy of a program in a folder made for it, owned by the user and open to nobody else, so the
// user can run it wherever the original lies; removed with this object. ready() is false, with
// the reason, when even that folder is out of the user's reach (a private TMPDIR).
class StagedProgram {
 public:
  StagedProgram(const OtherUser& user, const std::filesystem::path& program) {
    const std::filesystem::path folder = dir_ / "staged";
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (!error) std::filesystem::copy_file(program, folder / program.filename(), error);
    if (error) {
      why_ = "cannot copy " + program.string() + ": " + error.message();
      return;
    }
    path_ = folder / program.filename();
    if (::chown(folder.c_str(), user.uid, user.gid) != 0 ||
        ::chown(path_.c_str(), user.uid, user.gid) != 0 || ::chmod(folder.c_str(), 0700) != 0 ||
        ::chmod(path_.c_str(), 0700) != 0) {
      why_ = "cannot give " + folder.string() + " to " + user.name;
      return;
    }
    // The test's own folder must stay passable for the user (mkdtemp makes it 0700).
    ::chmod(dir_.path().c_str(), 0711);
    why_ = whyUserCannotReach(user, path_, true);
  }

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  TempDir dir_;
  std::filesystem::path path_;
  std::string why_;
};

}  // namespace kv::test
