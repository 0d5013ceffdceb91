/*
 * Creates uniquely named empty sibling files for outputs that are written first and moved over
 * their target later, and deletes the ones that get abandoned. Both public creators run the same
 * loop, which builds a name, tries to create it exclusively and goes on to the next counter value
 * if it is taken. One hands back the open descriptor, the other closes it and returns just the
 * path.
 */
#include "core/io/staged_output_path.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "core/io/internal/staged_file_creation.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"

namespace kv {
namespace {

// Shared by every caller in the process, so concurrent writers never pick the same name.
std::atomic<std::uint64_t> stagedPathCounter{0};

template <typename Integer>
void appendDecimal(std::string& out, Integer value) {
  // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run out
  // of room and its error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

[[noreturn]] void throwAllocationFailure() {
  throw std::runtime_error("cannot allocate PDF stage file path");
}

}  // namespace

namespace internal {

bool createStagedFileWith(const std::filesystem::path& target, std::string_view suffix,
                          std::int64_t ticks, std::atomic<std::uint64_t>& counter,
                          std::filesystem::path* staged, platform::FileDescriptor* file) {
  for (int attempt = 0; attempt < kMaxStagedPathAttempts; ++attempt) {
    std::string candidate = target.native();
    candidate += '.';
    appendDecimal(candidate, ticks);
    candidate += '.';
    // Relaxed order is enough: only the increment has to be atomic, as no other data is published
    // through the counter.
    appendDecimal(candidate, counter.fetch_add(1, std::memory_order_relaxed));
    candidate += suffix;

    // O_EXCL also refuses a symbolic link planted under the name, dangling or not.
    const int fd = platform::createExclusiveFile(candidate);
    if (fd >= 0) {
      *file = platform::FileDescriptor(fd);
      *staged = std::move(candidate);
      return true;
    }
    // Another counter value helps only against a taken name; other errors end the loop with errno
    // still set for the caller.
    if (errno != EEXIST) return false;
  }
  throwAllocationFailure();
}

}  // namespace internal

bool createStagedOutputFile(const std::filesystem::path& target, std::string_view suffix,
                            std::filesystem::path* staged, platform::FileDescriptor* file) {
  const std::int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
  return internal::createStagedFileWith(target, suffix, ticks, stagedPathCounter, staged, file);
}

std::filesystem::path makeStagedOutputPath(const std::filesystem::path& target,
                                           std::string_view suffix) {
  std::filesystem::path staged;
  platform::FileDescriptor file;
  if (!createStagedOutputFile(target, suffix, &staged, &file)) throwAllocationFailure();
  // The caller gets no path when this throws, so the file must be removed here or it would stay
  // behind.
  if (!file.close()) {
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    throwAllocationFailure();
  }
  return staged;
}

StagedFileGuard::~StagedFileGuard() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace kv
