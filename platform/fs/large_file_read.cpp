#include "platform/fs/large_file_read.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysinfo/host_facts.h"

namespace kv::platform {
namespace {

// Below this many bytes a piece, starting a thread costs more than reading on.
constexpr std::size_t kMinPieceBytes = std::size_t{8} << 20;
// Past a few readers, their page faults contend and the read gets slower again.
constexpr std::uint32_t kMaxReaders = 4;

// How a read found the file: as long as its size said, shorter or longer by now, or unreadable.
enum class PieceRead { kAsSized, kResized, kFailed };

PieceRead readPiece(int fd, char* to, std::size_t first, std::size_t end) {
  while (first < end) {
    const ssize_t got = ::pread(fd, to + first, end - first, static_cast<off_t>(first));
    if (got < 0) {
      if (errno == EINTR) continue;
      return PieceRead::kFailed;
    }
    if (got == 0) return PieceRead::kResized;
    first += static_cast<std::size_t>(got);
  }
  return PieceRead::kAsSized;
}

// Resized when the file holds a byte at offset size, that is, grew since its size was taken.
PieceRead probeEnd(int fd, std::size_t size) {
  char byte = 0;
  while (true) {
    const ssize_t got = ::pread(fd, &byte, 1, static_cast<off_t>(size));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return PieceRead::kFailed;
    return got == 0 ? PieceRead::kAsSized : PieceRead::kResized;
  }
}

}  // namespace

FileBytes::FileBytes(std::size_t size)
    : data_(new char[std::max<std::size_t>(size, 1)]), size_(size) {}

FileBytes::FileBytes(std::string_view copied) : FileBytes(copied.size()) {
  std::memcpy(data_.get(), copied.data(), copied.size());
}

BoundedReadResult readLargeRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                       std::uint32_t readers, FileBytes* bytes) {
  FileDescriptor fd;
  std::uint64_t size = 0;
  if (const BoundedReadResult opened =
          openForBoundedRead(path, FollowLinks::kYes, maxBytes, &fd, &size);
      opened != BoundedReadResult::kRead)
    return opened;
  const auto length = static_cast<std::size_t>(size);
  if (readers == 0) readers = usableProcessorCount();
  const std::size_t pieces =
      std::clamp<std::size_t>(length / kMinPieceBytes, 1, std::clamp(readers, 1u, kMaxReaders));
  FileBytes read(length);
  std::atomic<bool> failed = false;
  std::atomic<bool> resized = false;
  const auto readShare = [&](std::size_t piece) {
    const PieceRead outcome =
        readPiece(fd.get(), read.data(), length / pieces * piece,
                  piece + 1 == pieces ? length : length / pieces * (piece + 1));
    if (outcome == PieceRead::kFailed) failed = true;
    if (outcome == PieceRead::kResized) resized = true;
  };
  {
    std::vector<std::jthread> others;
    for (std::size_t piece = 1; piece < pieces; ++piece)
      others.emplace_back(readShare, piece);
    readShare(0);
  }
  if (!failed && !resized) {
    const PieceRead end = probeEnd(fd.get(), length);
    failed = end == PieceRead::kFailed;
    resized = end == PieceRead::kResized;
  }
  if (failed) return BoundedReadResult::kReadFailed;
  if (resized) {
    std::string again;
    const BoundedReadResult result = readRegularFile(path, maxBytes, &again);
    if (result == BoundedReadResult::kRead) *bytes = FileBytes(again);
    return result;
  }
  *bytes = std::move(read);
  return BoundedReadResult::kRead;
}

}  // namespace kv::platform
