// Opening databases: path and schema checks, creation, reopening and the single-open lock.
#include "kalvdb/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using test::thrownMessage;
constexpr std::uint64_t kOpenCache = 8'388'608;

TEST(Open, EmptyPathFailsBeforeAnythingIsCreated) {
  kv::test::TempDir dir;
  EXPECT_EQ(thrownMessage<std::invalid_argument>([] { open("", test::u64Columns(1), kOpenCache); }),
            "empty database path");
}

TEST(Open, NewSchemaColumnCountLimits) {
  kv::test::TempDir dir;
  // No database exists at this path yet, so an empty schema is an error. On an existing file the
  // same argument means that the stored schema is accepted.
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { open(dir / "none.kdb", {}, kOpenCache); }),
            "schema requires 1..1024 columns");
  EXPECT_EQ(thrownMessage<std::invalid_argument>(
                [&] { open(dir / "wide.kdb", test::u64Columns(1025), kOpenCache); }),
            "schema requires 1..1024 columns");
  // The schema is checked before the checkpoint is created, so a refused open leaves no database
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "wide.kdb"));
  Database widest = open(dir / "widest.kdb", test::u64Columns(1024), kOpenCache);
  EXPECT_EQ(widest.snapshot().columns().size(), 1024u);
}

TEST(Open, ColumnNamesAndTypesAreChecked) {
  struct Case {
    const char* name;
    std::vector<ColumnSpec> columns;
    bool valid;
  };
  // 65535 is the largest 16-bit number and the longest name allowed. Names are compared exactly,
  // so "a" and "A" may coexist, while a repeated name is refused even when the types differ.
  const Case cases[] = {
      {"one-byte name", {{"a", ColumnType::Int64}}, true},
      {"longest name", {{std::string(65535, 'n'), ColumnType::Double}}, true},
      {"names differing in case", {{"a", ColumnType::Int64}, {"A", ColumnType::Int64}}, true},
      {"empty name", {{"", ColumnType::Int64}}, false},
      {"name too long", {{std::string(65536, 'n'), ColumnType::Int64}}, false},
      {"type 3", {{"a", static_cast<ColumnType>(3)}}, false},
      {"repeated name", {{"a", ColumnType::Int64}, {"a", ColumnType::UInt64}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case makes each open a create; a file left by an earlier case would
    // bring its stored schema into play.
    kv::test::TempDir dir;
    if (c.valid) {
      EXPECT_EQ(open(dir / "t.kdb", c.columns, kOpenCache).snapshot().columns(), c.columns);
    } else {
      EXPECT_EQ(
          thrownMessage<std::invalid_argument>([&] { open(dir / "t.kdb", c.columns, kOpenCache); }),
          "invalid or duplicate field");
    }
  }
}

TEST(Open, NewDatabaseWritesAnEmptyCheckpointAndNoJournal) {
  kv::test::TempDir dir;
  std::filesystem::path journal = dir / "t.kdb.journal";
  // Ten bytes of a leftover journal lie beside a database that does not exist yet. Creating the
  // database must remove them, since they would otherwise be taken as its own at the next open.
  test::writeFileBytes(journal, std::vector<std::byte>(10, std::byte{7}));
  Database db = open(dir / "t.kdb", {{"v", ColumnType::Int64}}, kOpenCache);
  EXPECT_FALSE(std::filesystem::exists(journal));
  // 40 bytes of header, one descriptor of 16 + 1 bytes, the hash.
  EXPECT_EQ(std::filesystem::file_size(dir / "t.kdb"), 40u + 16u + 1u + 8u);
  EXPECT_TRUE(std::filesystem::exists(dir / "t.kdb.lock"));
  EXPECT_EQ(db.core()->load()->generation, 0u);
  EXPECT_EQ(db.snapshot().rowCount(), 0u);
}

TEST(Open, ReopenChecksTheStoredSchema) {
  kv::test::TempDir dir;
  const std::vector<ColumnSpec> schema{{"x", ColumnType::Int64}, {"y", ColumnType::Double}};
  // The returned Database is a temporary that closes at the end of the statement. That is what
  // lets the following lines open the same path again.
  open(dir / "t.kdb", schema, kOpenCache);
  EXPECT_EQ(open(dir / "t.kdb", {}, kOpenCache).snapshot().columns(), schema);
  EXPECT_EQ(open(dir / "t.kdb", schema, kOpenCache).snapshot().columns(), schema);
  // Order counts as well as content: cells are addressed by column index, so swapping x and y
  // would read each under the other's type.
  const std::vector<ColumnSpec> reordered{schema[1], schema[0]};
  EXPECT_EQ(
      thrownMessage<std::invalid_argument>([&] { open(dir / "t.kdb", reordered, kOpenCache); }),
      "schema mismatch");
  const std::vector<ColumnSpec> retyped{{"x", ColumnType::UInt64}, schema[1]};
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { open(dir / "t.kdb", retyped, kOpenCache); }),
            "schema mismatch");
}

TEST(Open, SecondOpenInTheSameProcessFailsUntilTheFirstIsReleased) {
  kv::test::TempDir dir;
  // Held in an optional so that the test can choose when this handle is destroyed.
  std::optional<Database> first = open(dir / "t.kdb", test::u64Columns(1), kOpenCache);
  Database copy = *first;
  const std::string message =
      thrownMessage<std::system_error>([&] { open(dir / "t.kdb", {}, kOpenCache); });
  EXPECT_TRUE(test::startsWith(message, "database already open or lock unavailable")) << message;
  first.reset();
  EXPECT_THROW(open(dir / "t.kdb", {}, kOpenCache), std::system_error);  // the copy still holds it
  // Handles copied from one another share a single open database, and its lock is released when
  // the last of them goes. Assigning an empty handle drops that last one.
  copy = Database();
  EXPECT_NO_THROW(open(dir / "t.kdb", {}, kOpenCache));
}

TEST(Open, SecondOpenFromAnotherProcessFails) {
  kv::test::TempDir dir;
  std::optional<Database> db = open(dir / "t.kdb", test::u64Columns(1), kOpenCache);
  // The child's exit code tells the outcomes apart: 0 opened, 3 refused with the lock message, 4
  // another system error, 5 anything else. -1 means it did not exit normally. It leaves through
  // _exit so that the destructors of the db and dir it inherited do not run.
  const auto childOpens = [&] {
    const pid_t child = fork();
    if (child == 0) {
      try {
        open(dir / "t.kdb", {}, kOpenCache);
        _exit(0);
      } catch (const std::system_error& e) {
        _exit(test::startsWith(e.what(), "database already open or lock unavailable") ? 3 : 4);
      } catch (...) {
        _exit(5);
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(childOpens(), 3);
  // With the parent's handle gone the same attempt must succeed, which shows that the refusal came
  // from the lock and not from the path.
  db.reset();
  EXPECT_EQ(childOpens(), 0);
}

TEST(Open, SnapshotOutlivesTheDatabase) {
  kv::test::TempDir dir;
  // Declared outside the block so that it survives db and tx. It keeps the committed rows readable
  // but does not hold the lock.
  std::optional<Snapshot> snapshot;
  {
    Database db = open(dir / "t.kdb", test::u64Columns(1), kOpenCache);
    Transaction tx = db.begin();
    tx.append({std::uint64_t{42}});
    tx.commit();
    snapshot = db.snapshot();
  }
  EXPECT_NO_THROW(open(dir / "t.kdb", {}, kOpenCache));  // closed: the lock is free again
  // Read after the database was closed and the path opened again, so the rows must come from what
  // the snapshot itself keeps alive.
  EXPECT_EQ(snapshot->rowCount(), 1u);
  EXPECT_EQ(std::get<std::uint64_t>(snapshot->get(0, 0)), 42u);
}

TEST(Open, EmptyHandleRefersToNoDatabase) {
  // A default-constructed handle can be created and destroyed freely; using it throws a
  // logic_error.
  Database none;
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { none.begin(); }), "database is not open");
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { none.snapshot(); }), "database is not open");
}

TEST(Open, DirectoryAtThePathFailsWhileReadingTheCheckpoint) {
  kv::test::TempDir dir;
  std::filesystem::create_directory(dir / "t.kdb");
  // Any exception type is accepted here, because the test does not fix how the failure is
  // reported.
  EXPECT_ANY_THROW(open(dir / "t.kdb", test::u64Columns(1), kOpenCache));
}

// A stale journal that cannot be deleted would be replayed into the new database at its next
// open: the create fails and writes no checkpoint.
TEST(Open, CreateFailsWhenAStaleJournalCannotBeRemoved) {
  kv::test::TempDir dir;
  const std::filesystem::path journal = dir / "t.kdb.journal";
  std::filesystem::create_directory(journal);
  // A directory with a file inside cannot be deleted by a plain remove, which makes the removal
  // fail without relying on permissions.
  test::writeFileBytes(journal / "keep", std::vector<std::byte>(4, std::byte{1}));
  try {
    open(dir / "t.kdb", {{"v", ColumnType::Int64}}, kOpenCache);
    ADD_FAILURE() << "create succeeded beside an undeletable journal";
  } catch (const std::system_error& e) {
    // Just the start of the text is compared, as the rest is the system's own description of the
    // error.
    EXPECT_TRUE(test::startsWith(e.what(), "remove journal")) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "t.kdb"));
  // Once the journal is gone the same path creates normally.
  std::filesystem::remove_all(journal);
  Database db = open(dir / "t.kdb", {{"v", ColumnType::Int64}}, kOpenCache);
  EXPECT_EQ(db.snapshot().rowCount(), 0u);
}

}  // namespace
}  // namespace kalvdb
