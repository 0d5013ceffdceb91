// A fresh private folder per test, removed afterwards, so tests can run in parallel.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kv::test {

namespace detail {

// The folders of this process's TempDirs that are still there. A death test's child process
// ends through exit() inside its statement, which destroys none of its locals: the folders it
// made are removed when it exits instead. Each folder is removed only by the process that made
// it, so a forked child leaves its parent's folders alone.
class LiveTempDirs {
 public:
  static LiveTempDirs& instance() {
    // Never destroyed: the exit handler may run after the static destructors.
    static LiveTempDirs* const live = [] {
      auto* made = new LiveTempDirs;
      std::atexit([] { instance().removeOwn(); });
      return made;
    }();
    return *live;
  }

  void add(const std::filesystem::path& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    owners_[path.string()] = getpid();
  }
  void remove(const std::filesystem::path& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    owners_.erase(path.string());
  }

 private:
  void removeOwn() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, owner] : owners_) {
      std::error_code ignored;
      if (owner == getpid()) std::filesystem::remove_all(path, ignored);
    }
  }

  std::mutex mutex_;
  std::map<std::string, pid_t> owners_;
};

}  // namespace detail

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvenor-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a test folder");
    path_ = pattern;
    detail::LiveTempDirs::instance().add(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    detail::LiveTempDirs::instance().remove(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kv::test
