// The stamp of a record file, from lstat.
#include "kalvgit/internal/record_stamp.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace kv::kalvgit::internal {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// How long a change stamped in whole seconds may still share its stamp with a later one.
constexpr std::int64_t kWholeSecondGrainNs = 2 * kNanosecondsPerSecond;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

}  // namespace

std::optional<RecordStamp> stampRecordFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return RecordStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

bool isSettledStamp(const RecordStamp& stamp) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  const std::int64_t latest = std::max(stamp.mtimeNs, stamp.ctimeNs);
  if (latest % kNanosecondsPerSecond == 0) return nanoseconds(now) >= latest + kWholeSecondGrainNs;
  return nanoseconds(now) > latest;
}

}  // namespace kv::kalvgit::internal
