// Write and read throughput of the native drawing file for a large seeded drawing. The writer
// works on a memory stream whose room is mapped up front and the reader on a view of the
// image, so the figures are the writer's and the reader's own; the floor benchmarks pass the same
// bytes through the same streams in one call with the CRC, the memory speed the format could reach.
// The read reports the heap peak while reading against the heap the loaded parts keep (counted by
// the operators below), and the process's peak resident memory. The store floor adds the same
// entities to a fresh store without a file, which bounds what any read can reach. Neither times
// checking or dropping the document it built.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "bench/support/peak_memory.h"
#include "core/codec/crc32.h"
#include "core/store/geometry_store.h"
#include "core/store/stored_id_load.h"
#include "document_io/kvbin/kvbin_file.h"

namespace {

std::atomic<std::size_t> liveHeap{0};
std::atomic<std::size_t> peakHeap{0};

void noteAllocation(void* block) {
  const std::size_t live = liveHeap += malloc_usable_size(block);
  std::size_t peak = peakHeap.load();
  while (live > peak && !peakHeap.compare_exchange_weak(peak, live)) {
  }
}

void* allocate(std::size_t size, std::size_t alignment) {
  void* block =
      alignment <= alignof(std::max_align_t)
          ? std::malloc(std::max<std::size_t>(size, 1))
          : std::aligned_alloc(alignment, (std::max<std::size_t>(size, 1) + alignment - 1) /
                                              alignment * alignment);
  if (block == nullptr) throw std::bad_alloc();
  noteAllocation(block);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  liveHeap -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}

namespace {

constexpr std::int64_t kEntityCount = 1000000;

// Lines, points and short polylines in equal shares, placed from a fixed seed.
kv::KvbinContent makeDrawing(std::size_t entityCount) {
  kv::KvbinContent parts;
  std::mt19937_64 random(20260915);
  std::uniform_real_distribution<double> coordinate(-1e5, 1e5);
  for (std::size_t i = 0; i < entityCount; ++i) {
    kv::Vec2 a{coordinate(random), coordinate(random)};
    kv::Vec2 b{coordinate(random), coordinate(random)};
    switch (i % 3) {
      case 0:
        parts.store.addLine(a, b, kv::EntityStyle{});
        break;
      case 1:
        parts.store.addPoint(a, kv::EntityStyle{});
        break;
      default: {
        const kv::Vec2 points[] = {a, b, {a.x, b.y}};
        parts.store.addPath(points, false, kv::EntityKind::kPolyline, kv::EntityStyle{});
      }
    }
  }
  return parts;
}

void writeParts(kv::KvbinContent& parts, std::ostream& out) {
  kv::writeKvbinParts(out, kv::KvbinSource{parts.store, parts.layers, parts.blocks,
                                           parts.linetypeScale, parts.entityLinetypeScale,
                                           parts.entitySolarHeights, parts.blockSolarHeights});
}

struct Fixture {
  kv::KvbinContent parts = makeDrawing(kEntityCount);
  std::string image = [this] {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    writeParts(parts, out);
    return out.str();
  }();
};

Fixture& fixture() {
  static Fixture* made = new Fixture;
  return *made;
}

// Reads straight out of the fixture's image, as a mapped file would be read, without the copy
// a string stream would make; it seeks as a file does.
class ImageView : public std::streambuf {
 public:
  explicit ImageView(const std::string& image) {
    char* begin = const_cast<char*>(image.data());
    setg(begin, begin, begin + image.size());
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
    char* const origin = from == std::ios_base::beg   ? eback()
                         : from == std::ios_base::cur ? gptr()
                                                      : egptr();
    if (offset < eback() - origin || offset > egptr() - origin) return pos_type(off_type(-1));
    setg(eback(), origin + offset, egptr());
    return pos_type(gptr() - eback());
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

// Room for a whole image whose pages are already mapped, as a warm file cache's would be.
std::string touchedRoom(std::size_t size) {
  std::string room(size, '\0');
  room.clear();
  return room;
}

// A write stream over a string whose room is already there, so no write grows it.
std::stringstream roomyStream(std::string& room) {
  room.clear();
  return std::stringstream(std::move(room), std::ios::in | std::ios::out | std::ios::binary);
}

void BM_KvbinWrite(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  Fixture& in = fixture();
  std::string room = touchedRoom(in.image.size());
  for (auto _ : state) {
    std::stringstream out = roomyStream(room);
    writeParts(in.parts, out);
    room = std::move(out).str();
    if (room != in.image) state.SkipWithError("image differs");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.image.size()));
  state.SetItemsProcessed(state.iterations() * kEntityCount);
  state.counters["peak_MiB"] = ownPeak.mib();
}

// The same bytes into the same stream in one call, with their CRC.
void BM_KvbinWriteFloor(benchmark::State& state) {
  Fixture& in = fixture();
  std::string room = touchedRoom(in.image.size());
  for (auto _ : state) {
    std::stringstream out = roomyStream(room);
    std::uint32_t crc = 0xFFFFFFFFu;
    kv::crc32Update(crc, in.image.data(), in.image.size());
    out.write(in.image.data(), static_cast<std::streamsize>(in.image.size()));
    benchmark::DoNotOptimize(crc);
    room = std::move(out).str();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.image.size()));
}

void BM_KvbinRead(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  Fixture& in = fixture();
  double peakOverLoaded = 0.0;
  double loadedMiB = 0.0;
  for (auto _ : state) {
    ImageView view(in.image);
    std::istream stream(&view);
    auto content = std::make_unique<kv::KvbinContent>();
    const std::size_t before = liveHeap.load();
    peakHeap = before;
    kv::readKvbinParts(stream, *content);
    const std::size_t loaded = liveHeap.load() - before;
    // Checking the result and dropping the document are not part of the read.
    state.PauseTiming();
    peakOverLoaded = static_cast<double>(peakHeap.load() - before) / static_cast<double>(loaded);
    loadedMiB = static_cast<double>(loaded) / (1024.0 * 1024.0);
    if (content->store.entityIds().size() != static_cast<std::size_t>(kEntityCount)) {
      state.SkipWithError("entity count differs");
    }
    content.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.image.size()));
  state.SetItemsProcessed(state.iterations() * kEntityCount);
  state.counters["loaded_MiB"] = loadedMiB;
  state.counters["peak_over_loaded"] = peakOverLoaded;
  state.counters["peak_MiB"] = ownPeak.mib();
}

// The same bytes out of the same stream in one call, with their CRC.
void BM_KvbinReadFloor(benchmark::State& state) {
  Fixture& in = fixture();
  std::string bytes(in.image.size(), '\0');
  for (auto _ : state) {
    ImageView view(in.image);
    std::istream stream(&view);
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::uint32_t crc = 0xFFFFFFFFu;
    kv::crc32Update(crc, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.image.size()));
}

// The document the read builds, added straight to a fresh store from decoded geometry the way
// the read adds it (arenas reserved once, entities under their stored ids): what a read costs
// without the file, the bound of the read figure.
void BM_KvbinStoreFloor(benchmark::State& state) {
  Fixture& in = fixture();
  struct Decoded {
    std::uint64_t id = 0;
    std::uint8_t kind = 0;
    std::vector<kv::Vec2> points;
  };
  std::vector<Decoded> decoded;
  kv::GeometryStore::ImportCounts counts;
  for (const std::uint64_t id : in.parts.store.entityIds()) {
    Decoded entity{id, in.parts.store.entityKind(id), {}};
    ++counts.entityCapacity;
    if (const auto line = in.parts.store.findLine(id)) {
      entity.points = {line->a, line->b};
      ++counts.lineCapacity;
    } else if (const auto point = in.parts.store.findPoint(id)) {
      entity.points = {point->position};
      ++counts.pointCapacity;
    } else {
      entity.points = in.parts.store.copyPathPoints(id);
      ++counts.pathCapacity;
      counts.pathPointCapacity += entity.points.size();
    }
    decoded.push_back(std::move(entity));
  }
  for (auto _ : state) {
    auto content = std::make_unique<kv::KvbinContent>();
    content->store.reserveForImport(counts);
    {
      kv::StoredIdLoad load(content->store);
      for (const Decoded& entity : decoded) {
        switch (static_cast<kv::EntityKind>(entity.kind)) {
          case kv::EntityKind::kLine:
            load.addLine(entity.id, entity.points[0], entity.points[1], kv::EntityStyle{});
            break;
          case kv::EntityKind::kPoint:
            load.addPoint(entity.id, entity.points[0], kv::EntityStyle{});
            break;
          default:
            load.addPath(entity.id, entity.points, false, kv::EntityKind::kPolyline,
                         kv::EntityStyle{});
        }
      }
    }
    benchmark::DoNotOptimize(content->store.nextEntityId);
    state.PauseTiming();
    content.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.image.size()));
  state.SetItemsProcessed(state.iterations() * kEntityCount);
}

BENCHMARK(BM_KvbinWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KvbinWriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KvbinRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KvbinReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KvbinStoreFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
