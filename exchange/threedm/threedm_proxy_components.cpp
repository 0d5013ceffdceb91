#include "exchange/threedm/threedm_proxy_components.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "exchange/threedm/threedm_sharing_pool.h"

namespace kv {
namespace {

constexpr char kComponentName[] = "3DM_SOURCE_OBJECT";
// A large mesh's components are most of its import: a few hundred bytes of fresh memory each,
// and two strings. Fewer per thread than this cost more in starting the threads than they save.
constexpr std::size_t kMinComponentsPerThread = std::size_t{1} << 16;
constexpr std::size_t kMaxThreads = 4;
// The room is backed in pieces of this size, each taken by the next thread free.
constexpr std::size_t kRoomPieceBytes = std::size_t{8} << 20;
// Pages are at least this large, so one write this far apart reaches every page.
constexpr std::size_t kPageStrideBytes = 4096;

}  // namespace

std::vector<BlockComponent> threeDmProxyComponents(std::size_t count, const std::string& objectId) {
  const std::unique_ptr<platform::WorkerPool> pool =
      threeDmSharingPool(count, kMinComponentsPerThread, kMaxThreads);
  if (!pool) {
    BlockComponent component;
    component.name = kComponentName;
    component.handle = objectId;
    return std::vector<BlockComponent>(count, component);
  }
  // The threads back the room with memory first: taken one page at a time by the one thread
  // that resizes the list, its page faults would cost more than the rest. They write to it, where
  // a populate request would hold the address space meanwhile and stall the import's thread
  // whenever it maps memory. Then each names a slice of the components.
  std::vector<BlockComponent> components;
  components.reserve(count);
  char* room = reinterpret_cast<char*>(components.data());
  const std::size_t bytes = count * sizeof(BlockComponent);
  pool->run((bytes + kRoomPieceBytes - 1) / kRoomPieceBytes, [&](std::uint64_t piece) {
    const std::size_t begin = piece * kRoomPieceBytes;
    char* end = room + std::min(bytes, begin + kRoomPieceBytes);
    for (char* page = room + begin; page < end; page += kPageStrideBytes)
      *reinterpret_cast<volatile char*>(page) = 0;
  });
  components.resize(count);
  const std::size_t slices = pool->workerCount() + 1;
  pool->run(slices, [&](std::uint64_t slice) {
    for (std::size_t i = count * slice / slices; i < count * (slice + 1) / slices; ++i) {
      components[i].name = kComponentName;
      components[i].handle = objectId;
    }
  });
  return components;
}

}  // namespace kv
