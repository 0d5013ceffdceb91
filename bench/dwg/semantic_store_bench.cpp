// The DWG semantic store on synthetic staging documents of 100,000 and 1,000,000 entities with
// block definitions, nested and array INSERTs and texts:
// - creation, and its phases each timed alone: the member and root passes, the graph shard
//   (with the share spent building, sealing and verifying its rows) and the spatial index (with
//   its shard writes), and the process's peak memory;
// - 10,000 box queries of the spatial index against a bulk-loaded Boost R-tree on the same root
//   boxes, timed in the same iteration;
// - text queries of 2 and 5 characters against SQLite's FTS5 trigram index over the same
//   texts (LIKE, which folds ASCII case as the text index does), timed in the same iteration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/dwg/synthetic_staging_drawing.h"
#include "bench/support/peak_memory.h"
#include "bench/support/rtree_peer.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_graph_shard.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, std::uint32_t>;
using BoostTree = bgi::rtree<BoostValue, bgi::rstar<16>>;

// One seed for the drawings and the queries, so a repeated run builds the same inputs and its
// figures can be compared with earlier ones.
constexpr std::uint64_t kSeed = 0xD3A6ull;
constexpr double kSide = kv::bench::kSyntheticDrawingSide;
constexpr std::size_t kBoxQueries = 10000;
// Boxes each side answers before the other takes over: 10,000 boxes in runs of 100 give 100 turns
// per iteration.
constexpr std::size_t kTurnQueries = 100;
using kv::bench::rtree::threadCpuSeconds;
constexpr std::size_t kTextQueries = 200;
// Wall time since from, on a steady clock, so an adjustment of the system time cannot distort a
// measurement.
double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The texts are copies, one per type 6 entity with duplicates kept, so a count of matching rows in
// SQLite can be compared directly with the number of hits in the text index.
struct Built {
  std::shared_ptr<kv::DwgSemanticStore> store;
  std::vector<std::string> texts;
};

// One store per size, made by the first benchmark that needs it.
Built& built(std::size_t entities) {
  static std::map<std::size_t, Built> stores;
  // The map is static and its nodes do not move, so the returned reference, and the text bytes
  // SQLite is handed later, stay valid while other sizes are added.
  Built& slot = stores[entities];
  if (!slot.store) {
    kv::DwgStagingDocument d = kv::bench::syntheticStagingDrawing(entities, kSeed);
    std::vector<std::uint32_t> ids(d.layers.size(), 0);
    slot.store = kv::DwgSemanticStore::create(std::move(d), std::move(ids), nullptr, {});
    // The drawing was moved into the store, so the texts are read back from the store's own
    // staging copy.
    for (const kv::DwgStagedEntity& e : slot.store->staging().entities) {
      if (e.type == 6) slot.texts.push_back(e.text);
    }
  }
  return slot;
}

// Turns the store's roots into input for a separate spatial index build. The position in roots()
// goes in as the first field, the same numbering the box benchmark gives its R-tree values.
std::vector<kv::DwgSpatialRootRecord> rootRecords(const kv::DwgSemanticStore& store) {
  std::vector<kv::DwgSpatialRootRecord> records;
  for (std::size_t i = 0; i < store.roots().size(); ++i) {
    const kv::DwgSemanticRoot& root = store.roots()[i];
    records.push_back(
        {static_cast<std::uint32_t>(i), 1, root.entityIndex, root.bounds, root.leafEstimate});
  }
  return records;
}

// Each phase is timed on its own: the member, block-graph and root passes by a creation without
// a source hash, which stops right after them at the graph shard; the graph shard and the
// spatial index each on a source of their own, so that they write new shards. The whole
// creation is the benchmark's time.
void BM_CreateByPhase(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const auto entities = static_cast<std::size_t>(state.range(0));
  double total = 0.0;
  double members = 0.0;
  double graph = 0.0;
  double sealing = 0.0;
  double spatial = 0.0;
  std::size_t roots = 0;
  for (auto _ : state) {
    // Setup and the separately timed phases run with the benchmark's timer paused; their times
    // come from the steady clock instead. Only the full creation further down runs with the timer
    // on.
    state.PauseTiming();
    kv::DwgStagingDocument unhashed = kv::bench::syntheticStagingDrawing(entities, kSeed);
    unhashed.sourceHash = 0;
    std::vector<std::uint32_t> ids(unhashed.layers.size(), 0);
    auto start = std::chrono::steady_clock::now();
    // Null is the expected result here. A store coming back would mean the creation went past the
    // graph shard, and the figure would then cover more than the member and root passes.
    if (kv::DwgSemanticStore::create(std::move(unhashed), std::move(ids), nullptr, {})) {
      state.SkipWithError("a drawing with blocks and no source hash was indexed");
      return;
    }
    members += seconds(start);

    kv::DwgStagingDocument d = kv::bench::syntheticStagingDrawing(entities, kSeed);
    // The drawing's own hash is kept aside while the graph shard is built under a fresh one, and
    // put back before the full creation, which therefore does not run under the hash whose shard
    // was just written.
    const std::uint64_t hash = d.sourceHash;
    d.sourceHash = kv::bench::nextSyntheticSourceHash();
    std::unique_ptr<kv::DwgGraphShardStats> stats;
    start = std::chrono::steady_clock::now();
    kv::buildSealedDwgGraphShard(stats, d, nullptr);
    graph += seconds(start);
    // The builder reports microseconds and the sums are in seconds: 2,500 becomes 0.0025. This
    // time is a share of graph, so the two counters must not be added together.
    sealing += static_cast<double>(stats->elapsedMicroseconds) * 1e-6;
    d.sourceHash = hash;
    // The vector was moved from above, so its contents are unspecified until assign sets one zero
    // per layer again.
    ids.assign(d.layers.size(), 0);
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    const auto store = kv::DwgSemanticStore::create(std::move(d), std::move(ids), nullptr, {});
    total += seconds(start);
    state.PauseTiming();
    if (!store) {
      state.SkipWithError("store creation failed");
      return;
    }
    // Collecting the records stays outside the spatial figure, which starts only at the build
    // call.
    const std::vector<kv::DwgSpatialRootRecord> records = rootRecords(*store);
    std::unique_ptr<kv::DwgSpatialIndex> index;
    start = std::chrono::steady_clock::now();
    kv::DwgSpatialIndex::build(index, records, store->worldBounds(),
                               kv::bench::nextSyntheticSourceHash());
    spatial += seconds(start);
    roots = records.size();
    // The timer must be running again when the iteration ends, since the next one opens with a
    // pause.
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["roots"] = static_cast<double>(roots);
  // Sums of seconds become average milliseconds per iteration: 1.5 s over one iteration is
  // reported as 1500.
  state.counters["create_ms"] = 1e3 * total / n;
  state.counters["members_roots_ms"] = 1e3 * members / n;
  state.counters["graph_ms"] = 1e3 * graph / n;
  state.counters["graph_sealing_ms"] = 1e3 * sealing / n;
  state.counters["spatial_ms"] = 1e3 * spatial / n;
  state.counters["peak_MiB"] = ownPeak.mib();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entities));
}

// Checks first that both indexes return the same roots for every box, then times them. The untimed
// check also means that both sides have answered each box once before the first measurement.
void BM_BoxQueriesAgainstRtree(benchmark::State& state) {
  const Built& in = built(static_cast<std::size_t>(state.range(0)));
  const kv::DwgSemanticStore& store = *in.store;
  std::vector<BoostValue> values;
  for (std::size_t i = 0; i < store.roots().size(); ++i) {
    const kv::Aabb2& b = store.roots()[i].bounds;
    values.push_back({BoostBox({b.minX, b.minY}, {b.maxX, b.maxY}), static_cast<std::uint32_t>(i)});
  }
  const BoostTree tree(values.begin(), values.end());
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  std::uniform_real_distribution<double> extent(10.0, 2000.0);
  std::vector<kv::Aabb2> boxes;
  for (std::size_t q = 0; q < kBoxQueries; ++q) {
    const double x = coordinate(random);
    const double y = coordinate(random);
    // Elements of a braced list are evaluated from left to right, so the width is always drawn
    // before the height and the boxes repeat from run to run. A box near the upper edge may reach
    // past kSide.
    boxes.push_back({x, y, x + extent(random), y + extent(random)});
  }
  std::vector<std::uint32_t> ours;
  std::vector<BoostValue> theirs;
  std::vector<std::uint32_t> theirIds;
  for (const kv::Aabb2& box : boxes) {
    kv::DwgSpatialIndex::query(store.spatialIndex(), box, ours, {});
    // The R-tree appends through a back inserter, so the old hits have to go first; clear keeps
    // the capacity for the next box.
    theirs.clear();
    tree.query(bgi::intersects(BoostBox({box.minX, box.minY}, {box.maxX, box.maxY})),
               std::back_inserter(theirs));
    theirIds.clear();
    for (const BoostValue& v : theirs)
      theirIds.push_back(v.second);
    // The R-tree returns hits in tree order. Only its side is sorted, so the comparison also
    // requires the spatial index to deliver ascending root positions without duplicates.
    std::sort(theirIds.begin(), theirIds.end());
    if (ours != theirIds) {
      state.SkipWithError("spatial index and R-tree hit sets differ");
      return;
    }
  }
  double oursSeconds = 0.0;
  double treeSeconds = 0.0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    // Reset in each iteration, so the counter reports the hits of one pass over the boxes, not a
    // sum that grows with the iteration count.
    found = 0;
    // The two sides take turns over short runs of boxes on this thread's CPU clock, so a
    // change in the machine's load falls on both alike.
    for (std::size_t from = 0; from < boxes.size(); from += kTurnQueries) {
      const std::size_t to = std::min(boxes.size(), from + kTurnQueries);
      const double start = threadCpuSeconds();
      for (std::size_t q = from; q < to; ++q) {
        kv::DwgSpatialIndex::query(store.spatialIndex(), boxes[q], ours, {});
        found += ours.size();
      }
      const double middle = threadCpuSeconds();
      for (std::size_t q = from; q < to; ++q) {
        const kv::Aabb2& box = boxes[q];
        theirs.clear();
        tree.query(bgi::intersects(BoostBox({box.minX, box.minY}, {box.maxX, box.maxY})),
                   std::back_inserter(theirs));
        // Keeps the compiler from dropping the R-tree's results; on the other side the sum in
        // found does that.
        benchmark::DoNotOptimize(theirs.data());
      }
      oursSeconds += middle - start;
      treeSeconds += threadCpuSeconds() - middle;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["found"] = static_cast<double>(found);
  state.counters["index_ms"] = 1e3 * oursSeconds / n;
  state.counters["rtree_ms"] = 1e3 * treeSeconds / n;
  // Below 1 the spatial index is faster: 30 ms against 60 ms gives 0.5.
  state.counters["index_over_rtree"] = oursSeconds / treeSeconds;
}

// Owns the connection and its prepared query. The statement is finalized before the close, because
// SQLite refuses to close a connection with open statements. Both calls accept null, so a
// half-finished load is cleaned up too. Pass it by reference: a copy would release the same
// handles twice.
struct Fts {
  sqlite3* db = nullptr;
  sqlite3_stmt* like = nullptr;
  ~Fts() {
    sqlite3_finalize(like);
    sqlite3_close(db);
  }
};

// Returns false when the database, the trigram table or the query cannot be made, and the caller
// then skips the benchmark.
bool loadFts(Fts& fts, const std::vector<std::string>& texts) {
  if (sqlite3_open(":memory:", &fts.db) != SQLITE_OK) return false;
  if (sqlite3_exec(fts.db, "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='trigram')", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    return false;
  // A single transaction around the inserts spares SQLite a commit for each row.
  sqlite3_exec(fts.db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(fts.db, "INSERT INTO t(rowid, body) VALUES(?, ?)", -1, &insert, nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Row ids start at 1, so text 0 becomes row 1.
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
    sqlite3_step(insert);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(fts.db, "COMMIT", nullptr, nullptr, nullptr);
  return sqlite3_prepare_v2(fts.db, "SELECT count(*) FROM t WHERE body LIKE ?", -1, &fts.like,
                            nullptr) == SQLITE_OK;
}

std::uint64_t ftsCount(Fts& fts, const std::string& pattern) {
  // SQLITE_STATIC makes SQLite read the caller's bytes without a copy, so pattern must live until
  // the step is done. A temporary built in the call's argument does, and the next call binds anew
  // before it steps.
  sqlite3_bind_text(fts.like, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
  std::uint64_t count = 0;
  if (sqlite3_step(fts.like) == SQLITE_ROW)
    count = static_cast<std::uint64_t>(sqlite3_column_int64(fts.like, 0));
  sqlite3_reset(fts.like);
  return count;
}

void BM_TextQueriesAgainstFts5(benchmark::State& state) {
  const Built& in = built(static_cast<std::size_t>(state.range(0)));
  const auto length = static_cast<std::size_t>(state.range(1));
  // Queries are pieces of the texts themselves, in lower case to exercise the folding.
  std::mt19937_64 random(kSeed + length);
  std::vector<std::string> queries;
  while (queries.size() < kTextQueries) {
    // Needs at least one text of the wanted length, or the loop cannot finish; rejected picks are
    // simply drawn again.
    const std::string& text = in.texts[random() % in.texts.size()];
    if (text.size() < length) continue;
    // The length check above keeps this subtraction from wrapping. A text of 7 characters and a
    // length of 5 leave 7 - 5 + 1 = 3 possible starts, 0 to 2.
    std::string piece = text.substr(random() % (text.size() - length + 1), length);
    // In LIKE these two characters are wildcards, so such a piece would match more texts than a
    // literal search does.
    if (piece.find_first_of("%_") != std::string::npos) continue;
    for (char& c : piece)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    queries.push_back(piece);
  }
  Fts fts;
  if (!loadFts(fts, in.texts)) {
    state.SkipWithError("SQLite FTS5 trigram table unavailable");
    return;
  }
  std::vector<std::uint64_t> found;
  for (const std::string& query : queries) {
    in.store->textIndex().find(query, found);
    // Only the number of hits is compared, not which texts they are. It also relies on find
    // replacing the contents of found, since the same vector serves all queries.
    if (found.size() != ftsCount(fts, "%" + query + "%")) {
      state.SkipWithError("text index and FTS5 counts differ");
      return;
    }
  }
  double oursSeconds = 0.0;
  double ftsSeconds = 0.0;
  std::uint64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    const auto start = std::chrono::steady_clock::now();
    // Each side runs all 200 queries in one go on the wall clock. The index fills a list of hits
    // while SQLite only returns a count.
    for (const std::string& query : queries) {
      in.store->textIndex().find(query, found);
      matches += found.size();
    }
    oursSeconds += seconds(start);
    const auto middle = std::chrono::steady_clock::now();
    for (const std::string& query : queries)
      benchmark::DoNotOptimize(ftsCount(fts, "%" + query + "%"));
    ftsSeconds += seconds(middle);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["texts"] = static_cast<double>(in.texts.size());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["index_ms"] = 1e3 * oursSeconds / n;
  state.counters["fts5_ms"] = 1e3 * ftsSeconds / n;
  state.counters["index_over_fts5"] = oursSeconds / ftsSeconds;
}

}  // namespace

// One iteration is enough, as each builds the whole drawing twice outside the timer; the counters
// are thus single measurements, not averages.
BENCHMARK(BM_CreateByPhase)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxQueriesAgainstRtree)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// The second argument is the query length. Two characters are shorter than a trigram, so SQLite
// has to scan the rows for them, while five contain three trigrams to look up: kitch gives kit,
// itc and tch.
BENCHMARK(BM_TextQueriesAgainstFts5)
    ->Args({100'000, 2})
    ->Args({100'000, 5})
    ->Args({1'000'000, 2})
    ->Args({1'000'000, 5})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
