// Encode and decode of a large reference tree (no outside program reads "OSTXREF1", so the
// figures stand alone), and file identities per second beside the bare stat(2) they rest on.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>

#include "bench/support/peak_memory.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"
#include "xref/xref_tree.h"

namespace {

// With two placements per node the tree holds 200,000 placements, the count the encode benchmark
// checks afterwards.
constexpr std::uint32_t kNodes = 100000;
constexpr std::uint32_t kPlacementsPerNode = 2;

// Roots with nested children, every node placed twice, one placement in eight clipped.
kv::XrefTree makeTree() {
  // The fixed seed gives both tree benchmarks the same coordinates on every run with the same
  // standard library.
  std::mt19937_64 random(0x0c7e1u);
  std::uniform_real_distribution<double> coordinate(-1e5, 1e5);
  kv::XrefTree tree;
  tree.nodes.reserve(kNodes);
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    // Nodes come in groups of ten: one root, then nine children directly below it. For i = 13 the
    // parent is 13 - 3 + 1 = 11, which is the id of node i = 10 as long as addNode hands out ids
    // from 1 in order.
    const std::uint32_t parent = i % 10 == 0 ? 0 : i - i % 10 + 1;
    std::vector<kv::XrefTreeDb::Placement> placements(kPlacementsPerNode);
    for (std::uint32_t p = 0; p < kPlacementsPerNode; ++p) {
      // The running number i * 2 + p keeps handles distinct: node 3's second placement gets "17".
      placements[p].handle = "1" + std::to_string(i * kPlacementsPerNode + p);
      placements[p].transform = {coordinate(random), coordinate(random), 1.0, 0.0, 0.0, 1.0};
      // Adding p spreads the clips over both placements: node 7 has its second one clipped, node 8
      // its first.
      if ((i + p) % 8 == 0) {
        placements[p].clip.state = kv::kXclipEnabled;
        placements[p].clip.polygon = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}};
      }
    }
    const std::string name = "site/block_" + std::to_string(i) + ".dwg";
    const std::uint32_t id =
        tree.addNode(parent, name, "/projects/" + name, kv::kXrefNodeLoaded, 0, kv::Aabb2::empty(),
                     "XREF_" + std::to_string(i), "", 0, {}, 1, std::move(placements));
    // Id 0 means refusal. Nothing here catches the exception, so the run ends rather than
    // measuring a smaller tree.
    if (id == 0) throw std::runtime_error("node refused");
  }
  return tree;
}

// Built on the first call and then shared, so callers must leave it unchanged. Both benchmarks
// first call it ahead of their loop, which keeps the building out of the measured time.
const kv::XrefTree& sharedTree() {
  static const kv::XrefTree tree = makeTree();
  return tree;
}

void BM_XrefTreeDbEncode(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const kv::XrefTree& tree = sharedTree();
  // One db serves all iterations, so later encodes write into an object that has been filled
  // before.
  kv::XrefTreeDb db;
  for (auto _ : state) {
    if (!db.encode(tree)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(db.image.data());
  }
  if (db.placementCount != kNodes * kPlacementsPerNode) state.SkipWithError("placements lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.byteSize));
  state.counters["image_MiB"] = static_cast<double>(db.byteSize) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = ownPeak.mib();
}
BENCHMARK(BM_XrefTreeDbEncode)->Unit(benchmark::kMillisecond);

void BM_XrefTreeDbDecode(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  kv::XrefTreeDb db;
  // Encoded once outside the loop, so only decoding is timed.
  if (!db.encode(sharedTree())) state.SkipWithError("encode failed");
  std::size_t nodes = 0;
  for (auto _ : state) {
    // A fresh tree per iteration makes each decode start from empty; its destruction falls inside
    // the timed loop too.
    kv::XrefTree tree;
    if (!db.decode(tree)) state.SkipWithError("decode failed");
    nodes = tree.nodes.size();
    benchmark::DoNotOptimize(tree.nodes.data());
  }
  if (nodes != kNodes) state.SkipWithError("nodes lost");
  // The rate counts encoded bytes, as in the encode benchmark, so the two figures compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.byteSize));
  state.counters["peak_MiB"] = ownPeak.mib();
}
BENCHMARK(BM_XrefTreeDbDecode)->Unit(benchmark::kMillisecond);

void BM_FileIdentityKey(benchmark::State& state) {
  kv::test::TempDir dir;
  const std::filesystem::path file = dir / "plan.dwg";
  // The temporary stream closes at the end of this statement, so the file exists before the loop
  // starts.
  std::ofstream(file) << "x";
  for (auto _ : state) {
    kv::FileIdentityKey key = kv::fileIdentityKey(file);
    if (!key.hasIdentity) state.SkipWithError("no identity");
    benchmark::DoNotOptimize(key.identity.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FileIdentityKey);

// The peer: only the query the identity rests on.
void BM_BareStat(benchmark::State& state) {
  // The same one-byte file setup as for the identity key, so the difference between the two rates
  // is what the key costs beyond the stat.
  kv::test::TempDir dir;
  const std::filesystem::path file = dir / "plan.dwg";
  std::ofstream(file) << "x";
  for (auto _ : state) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) state.SkipWithError("stat failed");
    benchmark::DoNotOptimize(info.st_ino);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BareStat);

}  // namespace

BENCHMARK_MAIN();
