// The process's private owner-only workspace folder with its request folders, and the
// process key of the sealed store, both gone at normal exit.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kv {

inline constexpr std::size_t kSealKeyBytes = 32;

class WorkspaceSandbox {
 public:
  // The process-wide workspace, made on the first call. Throws std::runtime_error when it
  // cannot be made; the next call then tries again.
  static WorkspaceSandbox& instance();

  // Makes folder with mode 0700 and checks it with lstat: a real folder, owned by this user,
  // reachable by nobody else. An existing name is a failure.
  static bool createPrivateDirectory(const std::filesystem::path& folder);

  // A new private "worker-<32 hex>" folder directly in the workspace; throws
  // std::runtime_error on failure.
  static std::filesystem::path createRequestDirectory();

  const std::filesystem::path& path() const { return path_; }
  std::span<const std::uint8_t, kSealKeyBytes> sealKey() const { return sealKey_; }

  ~WorkspaceSandbox();
  WorkspaceSandbox(const WorkspaceSandbox&) = delete;
  WorkspaceSandbox& operator=(const WorkspaceSandbox&) = delete;

 private:
  WorkspaceSandbox();

  std::filesystem::path path_;
  std::array<std::uint8_t, kSealKeyBytes> sealKey_ = {};
};

// A request folder for one call, removed with everything in it (never following a link) when
// the call ends. Throws like WorkspaceSandbox::createRequestDirectory.
class WorkspaceRequestFolder {
 public:
  WorkspaceRequestFolder() : path_(WorkspaceSandbox::createRequestDirectory()) {}
  ~WorkspaceRequestFolder();
  WorkspaceRequestFolder(const WorkspaceRequestFolder&) = delete;
  WorkspaceRequestFolder& operator=(const WorkspaceRequestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// 32 lower-case hexadecimal digits of 16 random bytes; throws std::runtime_error
// "Sandbox OS RNG failed" when the generator fails.
std::string randomHexToken();

}  // namespace kv
