// The journal: record layout, replay, torn tails, damaged records and failed appends.
#include "kalvdb/storage/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "kalvdb/database.h"
#include "kalvdb/internal/mutation.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using kalvdb::test::kCache;
using test::thrownMessage;

// A hand-made record: header fields, then the given mutation words, then length and hash.
std::vector<std::byte> rawRecord(std::uint64_t generation, std::uint64_t rows, std::uint64_t live,
                                 std::uint64_t mutationCount,
                                 const std::vector<std::uint64_t>& words) {
  // Seven header words: magic, version, record length, generation, rows, live rows and mutation
  // count. The first and third are zero placeholders here, filled in once the total size is known.
  // A record with words {3, 0} takes 56 + 16 + 8 = 80 bytes.
  std::vector<std::uint64_t> fields{0, 1, 0, generation, rows, live, mutationCount};
  fields.insert(fields.end(), words.begin(), words.end());
  std::vector<std::byte> bytes(fields.size() * 8 + 8);
  std::memcpy(bytes.data(), "KDBDEL01", 8);
  // Starts at 1 so that the magic just copied is not overwritten.
  for (std::size_t i = 1; i < fields.size(); ++i)
    kv::storeU64Le(bytes.data() + 8 * i, fields[i]);
  // The length counts the whole record including the hash. It has to be stored before the hash is
  // taken, because the hash covers every byte except its own eight.
  kv::storeU64Le(bytes.data() + 16, bytes.size());
  kv::storeU64Le(bytes.data() + bytes.size() - 8,
                 kv::fnv1a64(std::span(bytes).first(bytes.size() - 8)));
  return bytes;
}

std::vector<std::byte> concat(std::initializer_list<std::vector<std::byte>> parts) {
  std::vector<std::byte> out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A one-column unsigned database with `commits` journaled commits of one row each.
struct Fixture {
  kv::test::TempDir dir;
  std::filesystem::path path = dir / "t.kdb";
  std::filesystem::path journal = dir / "t.kdb.journal";

  // The database and its transactions are locals, so they are closed when the constructor returns
  // and a test can edit the journal and open the path again. Commit i stores the value i * 10 in
  // row i and produces generation i + 1.
  explicit Fixture(std::uint64_t commits) {
    Database db = open(path, {{"v", ColumnType::UInt64}}, kCache);
    for (std::uint64_t i = 0; i < commits; ++i) {
      Transaction tx = db.begin();
      tx.append({i * 10});
      tx.commit();
    }
  }
  // The empty schema accepts whatever the file stores. The Database is a temporary that closes at
  // the end of the statement, while the returned pointer keeps the loaded state alive. Opening
  // replays the journal and may shorten it on disk.
  std::shared_ptr<const detail::State> reopen() const {
    return open(path, {}, kCache).core()->load();
  }
  std::string openError() const {
    return thrownMessage<std::runtime_error>([&] { open(path, {}, kCache); });
  }
};

// 64 bytes are the 56-byte header plus the 8-byte hash, 16 are the mutation's kind and row id, and
// 8 are the single value: 88 in total.
constexpr std::size_t kOneRowRecord = 64 + 16 + 8;

TEST(Journal, OneRowCommitWritesAnEightyEightByteRecord) {
  Fixture f(1);
  const std::vector<std::byte> bytes = test::readFileBytes(f.journal);
  // Fatal on a mismatch, because the reads below use fixed offsets into the record.
  ASSERT_EQ(bytes.size(), kOneRowRecord);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "KDBDEL01");
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 16), kOneRowRecord);
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 24), 1u);  // generation
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 32), 1u);  // rows
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 40), 1u);  // live rows
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 48), 1u);  // mutations
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 56), 1u);  // append
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 64), 0u);  // row id
  const auto state = f.reopen();
  EXPECT_EQ(state->generation, 1u);
  EXPECT_EQ(state->rowCount, 1u);
}

TEST(Journal, CutInsideTheLastRecordReopensAtThePreviousGeneration) {
  // The cuts fall on both sides of 64 bytes, the size of a record with no mutations. At 63 even
  // that is incomplete; at 64 and 87 the header can be read but its length of 88 runs past the end
  // of the file.
  for (std::size_t kept : {std::size_t{1}, std::size_t{8}, std::size_t{40}, std::size_t{63},
                           std::size_t{64}, kOneRowRecord - 1}) {
    SCOPED_TRACE(kept);
    Fixture f(3);
    std::filesystem::resize_file(f.journal, 2 * kOneRowRecord + kept);
    const auto state = f.reopen();
    EXPECT_EQ(state->generation, 2u);
    EXPECT_EQ(state->rowCount, 2u);
    // Opening has itself cut the file back to the two whole records, 176 bytes, so that new
    // records follow directly after them.
    EXPECT_EQ(std::filesystem::file_size(f.journal), 2 * kOneRowRecord);
    // The repaired journal takes new records again.
    Database db = open(f.path, {}, kCache);
    Transaction tx = db.begin();
    tx.append({std::uint64_t{99}});
    tx.commit();
    // Both handles are emptied before the next open, which would fail while the database is still
    // held. The new commit reuses generation 3, the number of the lost record, so no gap arises.
    db = Database();
    tx = Transaction();
    EXPECT_EQ(f.reopen()->generation, 3u);
  }
}

TEST(Journal, BadHashOnTheLastRecordIsATornTailButInTheMiddleIsRefused) {
  Fixture f(2);
  std::vector<std::byte> bytes = test::readFileBytes(f.journal);
  bytes[kOneRowRecord + 70] ^= std::byte{1};  // a value byte of the second record
  test::writeFileBytes(f.journal, bytes);
  EXPECT_EQ(f.reopen()->generation, 1u);
  EXPECT_EQ(std::filesystem::file_size(f.journal), kOneRowRecord);

  // The same damage now has an intact third record behind it. It cannot be an unfinished last
  // write, and cutting there would lose a finished commit, so the open fails instead.
  Fixture g(3);
  bytes = test::readFileBytes(g.journal);
  bytes[kOneRowRecord + 70] ^= std::byte{1};
  test::writeFileBytes(g.journal, bytes);
  EXPECT_EQ(g.openError(), "journal checksum mismatch");
  EXPECT_EQ(test::readFileBytes(g.journal), bytes);  // a failed replay changes nothing
}

TEST(Journal, DamagedHeaderInTheMiddleDoesNotDropLaterCommits) {
  struct Case {
    const char* name;
    std::size_t offset;  // within the second of three records
    std::uint64_t value;
  };
  // A length of 1000000 points far past the 264-byte file and looks like a torn tail if taken at
  // its word. Replay must still notice the valid third record and refuse, rather than cut it off.
  const Case cases[] = {
      {"length past the end", 16, 1'000'000},
      {"magic", 0, 0x4141414141414141},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(3);
    std::vector<std::byte> bytes = test::readFileBytes(f.journal);
    kv::storeU64Le(bytes.data() + kOneRowRecord + c.offset, c.value);
    test::writeFileBytes(f.journal, bytes);
    EXPECT_EQ(f.openError(), "journal checksum mismatch");
    EXPECT_EQ(test::readFileBytes(f.journal), bytes);
  }
}

TEST(Journal, ShortOrForeignJournalIsEmptied) {
  // 10 and 63 bytes are too short for any record. 200 bytes would be enough, but they do not start
  // with the magic. In all three cases no valid record is there to lose.
  for (std::size_t size : {std::size_t{10}, std::size_t{63}, std::size_t{200}}) {
    SCOPED_TRACE(size);
    Fixture f(0);
    test::writeFileBytes(f.journal, std::vector<std::byte>(size, std::byte{'x'}));
    EXPECT_EQ(f.reopen()->generation, 0u);
    EXPECT_EQ(std::filesystem::file_size(f.journal), 0u);
  }
}

TEST(Journal, EmptyJournalIsIgnored) {
  Fixture f(0);
  test::writeFileBytes(f.journal, {});
  EXPECT_EQ(f.reopen()->generation, 0u);
  EXPECT_TRUE(std::filesystem::exists(f.journal));
}

TEST(Journal, RecordsAlreadyInTheCheckpointAreSkipped) {
  Fixture f(0);
  // Generations 0 and 0 again: both at or below the checkpoint, their contents never looked at.
  const std::vector<std::byte> bytes =
      concat({rawRecord(0, 5, 5, 0, {}), rawRecord(0, 9, 9, 7, {1, 2, 3})});
  test::writeFileBytes(f.journal, bytes);
  // The second record claims seven mutations but carries words for one append, so applying it
  // would fail the open. Success with zero rows shows that both were passed over, and the file is
  // left as it was.
  const auto state = f.reopen();
  EXPECT_EQ(state->generation, 0u);
  EXPECT_EQ(state->rowCount, 0u);
  EXPECT_EQ(test::readFileBytes(f.journal), bytes);
}

TEST(Journal, GenerationGapFailsTheOpen) {
  Fixture f(0);
  // The checkpoint is at generation 0, so the next record has to be 1. The record is otherwise
  // well formed and has no mutations, which leaves the gap as the cause of the failure.
  test::writeFileBytes(f.journal, rawRecord(2, 0, 0, 0, {}));
  EXPECT_EQ(f.openError(), "journal generation gap");
}

TEST(Journal, EraseAndUpdateReplay) {
  Fixture f(2);  // rows 0 (value 0) and 1 (value 10), generation 2
  // An erase is written as {3, row} and an update as {2, row, column, value}. The erase leaves the
  // row count at 2 and lowers the live count to 1, because row ids are not reused or shifted.
  test::writeFileBytes(f.journal,
                       concat({test::readFileBytes(f.journal), rawRecord(3, 2, 1, 1, {3, 0}),
                               rawRecord(4, 2, 1, 1, {2, 1, 0, 555})}));
  const auto state = f.reopen();
  EXPECT_EQ(state->generation, 4u);
  EXPECT_EQ(state->rowCount, 2u);
  EXPECT_EQ(state->liveCount, 1u);
  EXPECT_EQ(std::get<std::uint64_t>(Snapshot(state).get(1, 0)), 555u);
  EXPECT_THROW(Snapshot(state).get(0, 0), std::out_of_range);

  Fixture g(1);
  // The second erase names a row that exists but is already dead, which is a different error from
  // a row id out of range.
  test::writeFileBytes(g.journal,
                       concat({test::readFileBytes(g.journal), rawRecord(2, 1, 0, 1, {3, 0}),
                               rawRecord(3, 1, 0, 1, {3, 0})}));
  EXPECT_EQ(g.openError(), "journal erase dead row");
}

TEST(Journal, MalformedRecordsFailTheOpen) {
  struct Case {
    const char* name;
    std::vector<std::byte> record;  // applied to an empty one-column database
    const char* message;
  };
  // These two records are altered after their hash was computed, yet the expected message is not
  // about a checksum: version and length are judged before the hash.
  std::vector<std::byte> version2 = rawRecord(1, 0, 0, 0, {});
  kv::storeU64Le(version2.data() + 8, 2);
  std::vector<std::byte> short_length = rawRecord(1, 0, 0, 0, {});
  kv::storeU64Le(short_length.data() + 16, 40);
  // The records from here on carry a correct hash, so the mutation checks themselves must catch
  // them. For example, {1, 5, 7} appends row 5 where row 0 is next, and {1, 0} lacks its value, so
  // reading runs into the end. In "counts differ" one row is appended while the header says 0
  // live.
  const Case cases[] = {
      {"version 2", version2, "invalid journal record"},
      {"length below 64", short_length, "invalid journal record"},
      {"append of the wrong row", rawRecord(1, 1, 1, 1, {1, 5, 7}), "journal append row mismatch"},
      {"update out of range", rawRecord(1, 0, 0, 1, {2, 0, 0, 1}),
       "journal update target mismatch"},
      {"erase out of range", rawRecord(1, 0, 0, 1, {3, 0}), "journal erase target mismatch"},
      {"unknown kind", rawRecord(1, 0, 0, 1, {9, 0}), "invalid journal mutation kind"},
      {"mutations end early", rawRecord(1, 0, 0, 0, {1}), "journal record payload mismatch"},
      {"counts differ", rawRecord(1, 1, 0, 1, {1, 0, 7}), "journal state checksum mismatch"},
      {"mutation past the hash", rawRecord(1, 1, 1, 1, {1, 0}), "truncated checkpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(0);
    test::writeFileBytes(f.journal, c.record);
    EXPECT_EQ(f.openError(), c.message);
  }
}

TEST(Journal, UpdateOfAnErasedRowFails) {
  Fixture f(1);
  test::writeFileBytes(f.journal,
                       concat({test::readFileBytes(f.journal), rawRecord(2, 1, 0, 1, {3, 0}),
                               rawRecord(3, 1, 0, 1, {2, 0, 0, 4})}));
  EXPECT_EQ(f.openError(), "journal update dead row");
}

TEST(Journal, EncodingChecksTheMutations) {
  detail::State state;
  state.columns = {{"v", ColumnType::UInt64}};
  // No kind is set, and a default Mutation is encoded as an append. Two values for one column, and
  // below it column 1 where 0 is the last, are refused while encoding, before any bytes exist to
  // be written.
  detail::Mutation append;
  append.values = {std::uint64_t{1}, std::uint64_t{2}};
  EXPECT_EQ(thrownMessage<std::runtime_error>([&] { encodeJournalRecord(state, {append}); }),
            "journal append width mismatch");
  detail::Mutation update;
  update.kind = detail::MutationKind::Update;
  update.column = 1;
  EXPECT_EQ(thrownMessage<std::runtime_error>([&] { encodeJournalRecord(state, {update}); }),
            "journal update column mismatch");
}

// A failed append must not leave a fragment that makes the database unopenable later: the
// journal is cut back, the commit fails, and the next commit goes through cleanly.
TEST(Journal, FailedAppendIsCutBackAndLaterCommitsSurvive) {
  Fixture f(1);
  // The size limit and the ignored signal apply to a whole process, so they are confined to a
  // child. It reports through its exit code, as its test failures would not reach the parent.
  const pid_t child = fork();
  if (child == 0) {
    // By default, writing past the limit raises SIGXFSZ and ends the process. Ignored, it lets the
    // write fail with an error that commit can handle.
    signal(SIGXFSZ, SIG_IGN);
    Database db = open(f.path, {}, kCache);
    Transaction tx = db.begin();
    for (std::uint64_t r = 0; r < 20; ++r)
      tx.append({r});
    rlimit limit{kOneRowRecord + 100, RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The 20-row record needs 64 + 20 * 24 = 544 bytes but has room for 100. Just the soft limit
    // is lowered, so it can be raised again below.
    limit.rlim_cur = kOneRowRecord + 100;  // room for part of the 20-row record only
    setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      tx.commit();
      code = 10;
    } catch (const std::system_error& e) {
      if (!test::startsWith(e.what(), "write journal")) code = 11;
    }
    if (code == 0 && std::filesystem::file_size(f.journal) != kOneRowRecord) code = 12;
    if (code == 0 && db.snapshot().rowCount() != 1) code = 13;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    if (code == 0) {
      try {
        tx.commit();  // the same transaction, retried
        Transaction next = db.begin();
        next.append({std::uint64_t{777}});
        next.commit();
      } catch (...) {
        code = 14;
      }
    }
    // _exit runs no destructors, so the child's copy of the fixture does not remove the directory
    // the parent still needs.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto state = f.reopen();
  EXPECT_EQ(state->generation, 3u);
  // One row from the fixture, 20 from the retried commit and one from the last, which puts 777 in
  // row 21. A leftover fragment would have stopped this open.
  EXPECT_EQ(state->rowCount, 22u);
  EXPECT_EQ(std::get<std::uint64_t>(Snapshot(state).get(21, 0)), 777u);
}

}  // namespace
}  // namespace kalvdb
