// Bulk insert and filters of the column database and of SQLite over the same seeded rows:
// 10,000,000 rows of three unsigned columns committed in one transaction, then an equality
// filter and a range filter. Both engines keep their default durability. A second table of
// 10,000,000 signed rows compares equality with and without the column database's hash route
// and a range that chunk pruning narrows to a few chunks, against SQLite with and without an
// index.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kalvdb/database.h"

namespace {

// Measures loading and filtering in both engines, checking each filter's row count against one
// worked out from the generated data. The insert benchmarks leave their databases open in
// function-local statics, and the unsigned filters query those, so the inserts have to run first;
// a filter that finds no database reports an error instead of a time. The signed filters do not
// depend on them: the first one to run builds its own three databases. All files live in one
// folder per process, which main deletes after closing every database.
constexpr std::uint64_t kRows = 10'000'000;
// Fixed, so both engines load the same rows in every run. The signed table uses kSeed + 1 and so
// gets a sequence of its own.
constexpr std::uint64_t kSeed = 20261216;
// Column b repeats every value about ten times; column c counts up, so a range is contiguous.
constexpr std::uint64_t kDistinctB = 1'000'000;
// Lies below kDistinctB, so it is a value column b can take; about ten rows should match, and
// expectedEqualCount() finds the exact number.
constexpr std::uint64_t kEqualValue = 424'242;
constexpr std::uint64_t kRangeBound = 100'000;  // c < bound: the first 100,000 rows

// Three 8-byte fields, which is where the 24 bytes per row in the throughput figures come from.
struct Row {
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t c;
};

// Generated on the first call and kept until exit, about 240 MB. The insert benchmarks call it
// before their loops so that generation is not timed.
const std::vector<Row>& rows() {
  static const std::vector<Row> data = [] {
    std::mt19937_64 random(kSeed);
    std::vector<Row> out(kRows);
    // The elements of a braced list are evaluated left to right, so a takes the first draw and b
    // the second, and the data is the same on every run.
    for (std::uint64_t i = 0; i < kRows; ++i)
      out[i] = {random(), random() % kDistinctB, i};
    return out;
  }();
  return data;
}

// Counts the matches with a plain pass over the rows, independently of either engine, and keeps
// the answer for later calls.
std::uint64_t expectedEqualCount() {
  static const std::uint64_t count = [] {
    std::uint64_t n = 0;
    for (const Row& row : rows())
      n += row.b == kEqualValue;
    return n;
  }();
  return count;
}

// The process id keeps benches that run at the same time apart. Clearing happens on the first call
// only, which removes leftovers under a reused id yet lets later benchmarks find the databases
// built earlier.
std::filesystem::path benchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("kalvdb-bench-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Deletes a database together with its side files, for either engine. "-journal" is SQLite's
// rollback journal, which must not survive beside a new database of the same name, since SQLite
// could try to roll it back. Missing files are ignored.
void removeDatabaseFiles(const std::filesystem::path& path) {
  for (const char* suffix : {"", ".journal", ".lock", ".pending", "-journal"}) {
    std::filesystem::path file = path;
    file += suffix;
    std::filesystem::remove(file);
  }
}

// The column database built by the insert benchmark and queried by the filter benchmarks.
std::optional<kalvdb::Database>& kalvDatabase() {
  static std::optional<kalvdb::Database> db;
  return db;
}

// Returns a reference to the pointer so that the insert benchmark can replace the connection. The
// handle is raw: the next insert run or main has to close it.
sqlite3*& sqliteDatabase() {
  static sqlite3* db = nullptr;
  return db;
}

// Times opening a new database, appending all rows and committing. Dropping the previous database
// is excluded.
void BM_KalvdbInsertCommit(benchmark::State& state) {
  const auto path = benchFolder() / "rows.kdb";
  const std::vector<Row>& data = rows();
  for (auto _ : state) {
    state.PauseTiming();
    // The stored handle is released before the files under it are deleted.
    kalvDatabase().reset();
    removeDatabaseFiles(path);
    state.ResumeTiming();
    kalvdb::Database db = kalvdb::open(path,
                                       {{"a", kalvdb::ColumnType::UInt64},
                                        {"b", kalvdb::ColumnType::UInt64},
                                        {"c", kalvdb::ColumnType::UInt64}},
                                       8'388'608);
    kalvdb::Transaction tx = db.begin();
    for (const Row& row : data)
      tx.append({row.a, row.b, row.c});
    tx.commit();
    // Keeps the database open beyond this scope for the filter benchmarks.
    kalvDatabase() = db;
  }
  if (kalvDatabase()->snapshot().rowCount() != kRows) state.SkipWithError("row count differs");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  // 10,000,000 rows of 24 bytes count as 240,000,000 bytes per iteration, whatever the size of the
  // file on disk.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRows * 24));
}

// Accepts the three codes SQLite uses for success: OK for ordinary calls, ROW for a step that
// produced a row and DONE for a step that finished. Any other code marks the run as failed with
// the connection's message; the caller still carries on with its next statement.
void check(benchmark::State& state, int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    state.SkipWithError(sqlite3_errmsg(db));
  }
}

void BM_SqliteInsertCommit(benchmark::State& state) {
  const auto path = benchFolder() / "rows.sqlite";
  const std::vector<Row>& data = rows();
  for (auto _ : state) {
    state.PauseTiming();
    // The old connection is closed before its files are deleted, and the pointer is cleared so
    // that it cannot be closed twice.
    if (sqliteDatabase()) sqlite3_close(sqliteDatabase());
    sqliteDatabase() = nullptr;
    removeDatabaseFiles(path);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    check(state, sqlite3_open(path.c_str(), &db), db);
    check(state,
          sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b INTEGER, c INTEGER)", nullptr, nullptr,
                       nullptr),
          db);
    // Without an explicit transaction SQLite would commit every INSERT by itself, and the time
    // would be mostly that of 10,000,000 commits.
    check(state, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    // Compiled once and run again for each row, so parsing the SQL is not part of the cost per
    // row.
    sqlite3_stmt* insert = nullptr;
    check(state, sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr),
          db);
    for (const Row& row : data) {
      // SQLite integers are signed 64-bit: the unsigned pattern is stored as is.
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(row.a));
      sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(row.b));
      sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(row.c));
      check(state, sqlite3_step(insert), db);
      // A statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so this
    // is needed for the later close to succeed.
    sqlite3_finalize(insert);
    check(state, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqliteDatabase() = db;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRows * 24));
}

// Mode 1 runs on the calling thread, mode 2 on every hardware thread.
void kalvdbFilter(benchmark::State& state, std::uint64_t column, kalvdb::Compare compare,
                  std::uint64_t value, std::uint64_t expected) {
  // Empty when the insert benchmark was left out, for example by a name filter on the command
  // line.
  if (!kalvDatabase()) {
    state.SkipWithError("insert benchmark did not run");
    return;
  }
  // One snapshot serves all iterations; taking it is not timed.
  const kalvdb::Snapshot snapshot = kalvDatabase()->snapshot();
  kalvdb::QueryOptions options;
  // Every iteration asks the same question, so an answer from a cache would hide the cost of the
  // filter.
  options.bypassCache = true;
  options.executionMode = static_cast<std::int32_t>(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<std::uint64_t> ids = snapshot.filter(column, compare, value, options);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  if (found != expected) state.SkipWithError("wrong number of rows");
  // Counts the rows of the table, not the matches, so the rates of both engines and of all filters
  // share one base.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void sqliteFilter(benchmark::State& state, const char* sql, std::uint64_t value,
                  std::uint64_t expected) {
  sqlite3* db = sqliteDatabase();
  if (!db) {
    state.SkipWithError("insert benchmark did not run");
    return;
  }
  sqlite3_stmt* query = nullptr;
  // Prepared before the loop: the timing covers binding, stepping and collecting ids, but not
  // compiling the SQL.
  check(state, sqlite3_prepare_v2(db, sql, -1, &query, nullptr), db);
  std::size_t found = 0;
  for (auto _ : state) {
    // Collected into a new vector each time, because the column database's filter also returns its
    // ids as a vector.
    std::vector<std::uint64_t> ids;
    // The cast does not change the comparison: b stays below 1,000,000 and c below 10,000,000, far
    // from the sign bit. Column a, which does use all 64 bits, is not filtered.
    sqlite3_bind_int64(query, 1, static_cast<sqlite3_int64>(value));
    while (sqlite3_step(query) == SQLITE_ROW) {
      ids.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(query, 0)));
    }
    // Returns the statement to its start; binding the next iteration's value would fail otherwise.
    sqlite3_reset(query);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  sqlite3_finalize(query);
  if (found != expected) state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void BM_KalvdbEqual(benchmark::State& state) {
  // Columns are addressed by position: 0 is a, 1 is b and 2 is c.
  kalvdbFilter(state, 1, kalvdb::Compare::Equal, kEqualValue, expectedEqualCount());
}
void BM_SqliteEqual(benchmark::State& state) {
  // Rows inserted into an empty table get rowids from 1, so subtracting 1 gives row numbers that
  // start at 0.
  sqliteFilter(state, "SELECT rowid - 1 FROM t WHERE b = ?", kEqualValue, expectedEqualCount());
}
void BM_KalvdbRange(benchmark::State& state) {
  // The bound is also the expected count: c equals the row number, so exactly the rows 0 to 99,999
  // satisfy c < 100,000.
  kalvdbFilter(state, 2, kalvdb::Compare::Less, kRangeBound, kRangeBound);
}
void BM_SqliteRange(benchmark::State& state) {
  sqliteFilter(state, "SELECT rowid - 1 FROM t WHERE c < ?", kRangeBound, kRangeBound);
}

// The signed table: s random with about five rows per value, t counting up from 0.
constexpr std::int64_t kDistinctS = 2'000'000;
// The counts fit chunks of 4,096 rows: 10,000,000 / 4,096 = 2,441.4 and 50,000 / 4,096 = 12.2,
// each rounded up.
constexpr std::int64_t kSignedRangeBound = 50'000;  // t < bound: the first 13 of 2,442 chunks

// Everything the signed filters share. Column t is not kept because it equals the index into s.
// The two SQLite handles are raw and are closed by closeSignedTables().
struct SignedTables {
  std::vector<std::int64_t> s;
  std::int64_t probe = 0;  // a value of s that is present
  std::uint64_t probeCount = 0;
  std::optional<kalvdb::Database> kalv;
  sqlite3* plain = nullptr;    // no index
  sqlite3* indexed = nullptr;  // indexes on s and t
};

// Creates one SQLite copy of the signed table and returns the open connection, which the caller
// owns.
sqlite3* buildSqliteSigned(benchmark::State& state, const std::filesystem::path& path,
                           const std::vector<std::int64_t>& s, bool indexed) {
  removeDatabaseFiles(path);
  sqlite3* db = nullptr;
  check(state, sqlite3_open(path.c_str(), &db), db);
  check(state, sqlite3_exec(db, "CREATE TABLE u(s INTEGER, t INTEGER)", nullptr, nullptr, nullptr),
        db);
  check(state, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  check(state, sqlite3_prepare_v2(db, "INSERT INTO u VALUES (?, ?)", -1, &insert, nullptr), db);
  for (std::size_t i = 0; i < s.size(); ++i) {
    sqlite3_bind_int64(insert, 1, s[i]);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(i));
    check(state, sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(state, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  // Indexes are added once the rows are in, which is cheaper than updating them on each insert.
  // One serves the equality filter on s, the other the range on t.
  if (indexed) {
    check(state, sqlite3_exec(db, "CREATE INDEX us ON u(s)", nullptr, nullptr, nullptr), db);
    check(state, sqlite3_exec(db, "CREATE INDEX ut ON u(t)", nullptr, nullptr, nullptr), db);
  }
  return db;
}

// Kept apart from signedTables() so that the cleanup can see whether the tables exist without
// building them.
std::optional<SignedTables>& signedStorage() {
  static std::optional<SignedTables> tables;
  return tables;
}

// Built on first use, outside any timing.
SignedTables& signedTables(benchmark::State& state) {
  std::optional<SignedTables>& storage = signedStorage();
  if (storage) return *storage;
  SignedTables& t = storage.emplace();
  std::mt19937_64 random(kSeed + 1);
  t.s.resize(kRows);
  // The remainder runs from 0 to 1,999,999, and subtracting 1,000,000 moves it to -1,000,000 to
  // 999,999, so about half the values are negative. The cast comes first so that the subtraction
  // is signed.
  for (auto& v : t.s)
    v = static_cast<std::int64_t>(random() % kDistinctS) - kDistinctS / 2;
  // Taken from row 3,333,333 of the data itself, so at least one row is sure to match.
  t.probe = t.s[kRows / 3];
  for (std::int64_t v : t.s)
    t.probeCount += v == t.probe;
  const auto path = benchFolder() / "signed.kdb";
  removeDatabaseFiles(path);
  kalvdb::Database db = kalvdb::open(
      path, {{"s", kalvdb::ColumnType::Int64}, {"t", kalvdb::ColumnType::Int64}}, 8'388'608);
  kalvdb::Transaction tx = db.begin();
  for (std::size_t i = 0; i < t.s.size(); ++i)
    tx.append({t.s[i], static_cast<std::int64_t>(i)});
  tx.commit();
  t.kalv = db;
  t.plain = buildSqliteSigned(state, benchFolder() / "plain.sqlite", t.s, false);
  t.indexed = buildSqliteSigned(state, benchFolder() / "indexed.sqlite", t.s, true);
  return t;
}

// Does nothing if no signed benchmark ran. The SQLite handles must be closed before the reset,
// which discards the only pointers to them.
void closeSignedTables() {
  std::optional<SignedTables>& storage = signedStorage();
  if (!storage) return;
  if (storage->plain) sqlite3_close(storage->plain);
  if (storage->indexed) sqlite3_close(storage->indexed);
  storage.reset();
}

void kalvdbSignedFilter(benchmark::State& state, std::uint64_t column, kalvdb::Compare compare,
                        std::int64_t value, std::uint64_t expected, bool routes) {
  SignedTables& tables = signedTables(state);
  const kalvdb::Snapshot snapshot = tables.kalv->snapshot();
  // The execution mode keeps its default here, unlike in kalvdbFilter; the route setting is what
  // varies.
  kalvdb::QueryOptions options;
  options.bypassCache = true;
  options.useSyntheticRoutes = routes;
  // The first query builds the derived structures (route, summaries) the later ones use.
  std::size_t found = snapshot.filter(column, compare, value, options).size();
  for (auto _ : state) {
    const std::vector<std::uint64_t> ids = snapshot.filter(column, compare, value, options);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  if (found != expected) state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void sqliteSignedFilter(benchmark::State& state, bool indexed, const char* sql, std::int64_t value,
                        std::uint64_t expected) {
  SignedTables& tables = signedTables(state);
  // The SQL is the same for both connections; whether an index can be used depends on which
  // database is queried.
  sqlite3* db = indexed ? tables.indexed : tables.plain;
  sqlite3_stmt* query = nullptr;
  check(state, sqlite3_prepare_v2(db, sql, -1, &query, nullptr), db);
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<std::uint64_t> ids;
    sqlite3_bind_int64(query, 1, value);
    while (sqlite3_step(query) == SQLITE_ROW) {
      ids.push_back(static_cast<std::uint64_t>(sqlite3_column_int64(query, 0)));
    }
    sqlite3_reset(query);
    found = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  sqlite3_finalize(query);
  if (found != expected) state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}

void BM_KalvdbSignedEqualRoute(benchmark::State& state) {
  // Needed here for the probe value and its count. The helper asks again and gets the same tables
  // without a rebuild.
  SignedTables& t = signedTables(state);
  kalvdbSignedFilter(state, 0, kalvdb::Compare::Equal, t.probe, t.probeCount, true);
}
void BM_KalvdbSignedEqualScan(benchmark::State& state) {
  SignedTables& t = signedTables(state);
  kalvdbSignedFilter(state, 0, kalvdb::Compare::Equal, t.probe, t.probeCount, false);
}
// Argument 0 selects the table without indexes, argument 1 the one with them.
void BM_SqliteSignedEqual(benchmark::State& state) {
  SignedTables& t = signedTables(state);
  sqliteSignedFilter(state, state.range(0) != 0, "SELECT rowid - 1 FROM u WHERE s = ?", t.probe,
                     t.probeCount);
}
void BM_KalvdbSignedRangePruned(benchmark::State& state) {
  // As with c, t equals the row number, so the bound is also the number of matches.
  kalvdbSignedFilter(state, 1, kalvdb::Compare::Less, kSignedRangeBound, kSignedRangeBound, true);
}
void BM_SqliteSignedRange(benchmark::State& state) {
  sqliteSignedFilter(state, state.range(0) != 0, "SELECT rowid - 1 FROM u WHERE t < ?",
                     kSignedRangeBound, kSignedRangeBound);
}

// Both inserts are registered before the filters that need their databases. The fixed single
// iteration stops the library from repeating a full load to reach its minimum time.
BENCHMARK(BM_KalvdbInsertCommit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsertCommit)->Unit(benchmark::kMillisecond)->Iterations(1);
// The arguments are the two execution modes that kalvdbFilter reads from state.range(0).
BENCHMARK(BM_KalvdbEqual)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2);
BENCHMARK(BM_SqliteEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KalvdbRange)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2);
BENCHMARK(BM_SqliteRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KalvdbSignedEqualRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KalvdbSignedEqualScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSignedEqual)->Unit(benchmark::kMicrosecond)->ArgName("index")->Arg(0)->Arg(1);
BENCHMARK(BM_KalvdbSignedRangePruned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSignedRange)->Unit(benchmark::kMicrosecond)->ArgName("index")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Written out instead of using BENCHMARK_MAIN because the databases have to be closed before
  // their folder is removed.
  kalvDatabase().reset();
  if (sqliteDatabase()) sqlite3_close(sqliteDatabase());
  closeSignedTables();
  // If no benchmark used the folder, this call creates it and it is deleted at once.
  std::filesystem::remove_all(benchFolder());
  return 0;
}
