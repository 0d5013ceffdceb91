// The sealed store: round trips, sizes, write-once, tampering, placement of the blob, path
// stripes, and that another process cannot open a blob.
#include "kalvdb/sealed_store/sealed_store.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "core/hash/fnv1a.h"
#include "kalvdb/database.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/path_key.h"
#include "tests/support/fresh_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Seals byte strings into blobs in the workspace, reads them back, and also opens the blobs as
// ordinary databases to see or alter the stored cells. Data of n bytes takes n + 36 bytes once
// sealed, spread over rows of 256 bytes. The tampering tests load the rows, flip one bit and write
// a new database in place of the old one before reading through the store again. Failed reads are
// checked to leave the output buffer as it was. One test passes a blob to a child process, which
// must fail to open it. The final checks cover path hashing.
const Bytes kRecordKey = {'s', 'h', 'a', 'r', 'd', ':', '1'};

// Blobs must sit directly in the workspace folder to be accepted, so the tests build their valid
// paths here. Names must differ between tests in one process, because a blob cannot be overwritten
// with other data.
std::filesystem::path blobPath(const std::string& name) {
  return WorkspaceSandbox::instance().path() / name;
}

// The same seed gives the same bytes in each run; each byte is the low 8 bits of one 64-bit draw.
Bytes randomBytes(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Cell 0 of a row is its length cell and cells 1 to 32 are 8-byte words, which makes 256 bytes of
// payload per row.
struct StoredRows {
  std::vector<std::vector<kalvdb::Value>> rows;
};

// Opens the blob with the store's own schema but without its record key, so the cells come back
// still sealed.
StoredRows loadRows(const std::filesystem::path& path) {
  kalvdb::Database database = kalvdb::open(path, SealedStore::schema(), kSealedCacheCapacity);
  const kalvdb::Snapshot snapshot = database.snapshot();
  StoredRows stored;
  for (std::uint64_t r = 0; r < snapshot.rowCount(); ++r) {
    std::vector<kalvdb::Value> row;
    for (std::uint64_t c = 0; c < 33; ++c)
      row.push_back(snapshot.get(r, c));
    stored.rows.push_back(row);
  }
  return stored;
}

// Rebuilds the blob as a well-formed database holding the given rows. A later read failure then
// comes from the changed content and not from a damaged database file.
void replaceRows(const std::filesystem::path& path, const StoredRows& stored) {
  // The companion files must go too, or the new database would meet leftovers of the old one.
  // Removing a file that does not exist is not an error.
  for (const char* suffix : {"", ".journal", ".pending", ".lock"}) {
    std::filesystem::path file = path;
    file += suffix;
    std::filesystem::remove(file);
  }
  kalvdb::Database database = kalvdb::open(path, SealedStore::schema(), kSealedCacheCapacity);
  kalvdb::Transaction transaction = database.begin();
  for (const auto& row : stored.rows)
    transaction.append(row);
  transaction.commit();
}

TEST(SealedStore, EmptyDataIsOneRowOfThirtySixBytesAndReadsBackEmpty) {
  const std::filesystem::path path = blobPath("empty.blob");
  ASSERT_TRUE(SealedStore::write(path, kRecordKey, {}));
  const StoredRows stored = loadRows(path);
  ASSERT_EQ(stored.rows.size(), 1u);
  EXPECT_EQ(std::get<std::uint64_t>(stored.rows[0][0]), 36u);
  // The magic sits in the first word, little-endian.
  EXPECT_EQ(std::get<std::uint64_t>(stored.rows[0][1]), 0x31324149524156'4Bull);
  // The 36 bytes end halfway through word 4, which is cell 5, so cells 6 to 32 are pure padding
  // and must be zero.
  for (std::size_t j = 6; j <= 32; ++j)
    EXPECT_EQ(std::get<std::uint64_t>(stored.rows[0][j]), 0u) << j;
  // Starts non-empty to show that a successful read replaces the old content, even with nothing.
  Bytes out = {9, 9};
  ASSERT_TRUE(SealedStore::read(path, kRecordKey, out));
  EXPECT_TRUE(out.empty());
}

TEST(SealedStore, RoundTripsAcrossRowBoundariesAndKeySizes) {
  // The sizes surround the first row boundary: 219 + 36 = 255 and 220 + 36 = 256 fit in one row,
  // while 221 + 36 = 257 needs two. Key sizes include both accepted ends, 1 and 4096.
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {1, 1}, {219, 4096}, {220, 17}, {221, 3}, {256, 64}, {5000, 4096}, {70000, 1}};
  for (const auto& [size, keySize] : cases) {
    SCOPED_TRACE(size);
    const std::filesystem::path path = blobPath("round-" + std::to_string(size));
    const Bytes data = randomBytes(size, static_cast<unsigned>(size));
    const Bytes key(keySize, 'k');
    ASSERT_TRUE(SealedStore::write(path, key, data));
    EXPECT_EQ(loadRows(path).rows.size(), (size + 36 + 255) / 256);
    Bytes out;
    ASSERT_TRUE(SealedStore::read(path, key, out));
    EXPECT_EQ(out, data);
  }
}

TEST(SealedStore, RefusesBadRecordKeysAndOversizedDataBeforeTouchingTheDisk) {
  const std::filesystem::path path = blobPath("refused.blob");
  const Bytes data = {1, 2, 3};
  EXPECT_FALSE(SealedStore::write(path, {}, data));
  EXPECT_FALSE(SealedStore::write(path, Bytes(4097, 'k'), data));
  // One byte over the limit, in pages that are never touched.
  const std::size_t over = kSealedMaxDataBytes + 1;
  // Only address space is reserved, so the oversized span costs no real memory as long as the size
  // is checked before the data is read.
  void* pages =
      ::mmap(nullptr, over, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  EXPECT_FALSE(SealedStore::write(path, kRecordKey,
                                  std::span(static_cast<const std::uint8_t*>(pages), over)));
  ::munmap(pages, over);
  EXPECT_FALSE(std::filesystem::exists(path));
  Bytes out = {4};
  EXPECT_FALSE(SealedStore::read(path, {}, out));
  EXPECT_FALSE(SealedStore::read(path, Bytes(4097, 'k'), out));
  EXPECT_FALSE(SealedStore::read(path, kRecordKey, out));  // missing blob
  EXPECT_EQ(out, Bytes{4});
}

// Writing the same data again reports success but leaves the stored rows as they were. A changed
// last byte or a missing one is refused, and the first data stays readable.
TEST(SealedStore, IsWriteOnce) {
  const std::filesystem::path path = blobPath("once.blob");
  const Bytes data = randomBytes(1000, 1);
  ASSERT_TRUE(SealedStore::write(path, kRecordKey, data));
  const StoredRows first = loadRows(path);
  EXPECT_TRUE(SealedStore::write(path, kRecordKey, data));
  Bytes other = data;
  other[999] ^= 1;
  EXPECT_FALSE(SealedStore::write(path, kRecordKey, other));
  EXPECT_FALSE(SealedStore::write(path, kRecordKey, Bytes(data.begin(), data.end() - 1)));
  EXPECT_EQ(loadRows(path).rows, first.rows);
  Bytes out;
  ASSERT_TRUE(SealedStore::read(path, kRecordKey, out));
  EXPECT_EQ(out, data);
}

TEST(SealedStore, AnyFlippedBitOrOtherRecordKeyFailsAndLeavesTheOutputAlone) {
  const Bytes data = randomBytes(600, 2);
  struct Case {
    const char* name;
    std::size_t row;
    std::size_t column;  // 0 is the length cell, 1 + j the word j; all within the 636 bytes
    int bit;
  };
  // Bytes 0 to 7 are the magic, 8 to 19 the nonce, 20 to 35 the tag, and the ciphertext starts at
  // 36. Cell 5 covers bytes 32 to 39, so its bit 31 lies in the last tag byte and its bit 32 in
  // the first ciphertext byte.
  const std::vector<Case> cases = {
      {"magic", 0, 1, 0},
      {"nonce", 0, 2, 7},
      {"nonce end", 0, 3, 31},
      {"tag", 0, 3, 40},
      {"tag end", 0, 5, 31},
      {"ciphertext", 0, 5, 32},
      {"ciphertext row 2", 2, 5, 3},
      {"length row 0", 0, 0, 0},
      {"length row 1", 1, 0, 4},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh file, since a tampered blob cannot be written over.
    const std::filesystem::path path = blobPath("flip-" + std::to_string(index++));
    ASSERT_TRUE(SealedStore::write(path, kRecordKey, data));
    StoredRows stored = loadRows(path);
    // Taken by reference so that the flip lands in the rows handed to replaceRows.
    auto& cell = std::get<std::uint64_t>(stored.rows[c.row][c.column]);
    cell ^= 1ull << c.bit;
    replaceRows(path, stored);
    Bytes out = {42};
    EXPECT_FALSE(SealedStore::read(path, kRecordKey, out));
    EXPECT_EQ(out, Bytes{42});
  }
  const std::filesystem::path path = blobPath("other-key.blob");
  ASSERT_TRUE(SealedStore::write(path, kRecordKey, data));
  Bytes out = {42};
  EXPECT_FALSE(SealedStore::read(path, Bytes{'s', 'h', 'a', 'r', 'd', ':', '2'}, out));
  EXPECT_EQ(out, Bytes{42});
}

TEST(SealedStore, BlobsLiveOnlyDirectlyInTheWorkspace) {
  const Bytes data = {1, 2, 3};
  const std::filesystem::path request = WorkspaceSandbox::createRequestDirectory();
  test::TempDir elsewhere;
  const std::filesystem::path real = blobPath("real.blob");
  ASSERT_TRUE(SealedStore::write(real, kRecordKey, data));
  const std::filesystem::path link = blobPath("link.blob");
  std::filesystem::create_symlink(real, link);
  // The link points at a blob that this same key and data would match, so its refusal is due to
  // the link alone.
  const std::vector<std::filesystem::path> refused = {request / "x.blob", elsewhere / "x.blob",
                                                      link, std::filesystem::path("relative.blob"),
                                                      WorkspaceSandbox::instance().path()};
  for (const auto& path : refused) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(SealedStore::write(path, kRecordKey, data));
    Bytes out = {7};
    EXPECT_FALSE(SealedStore::read(path, kRecordKey, out));
    EXPECT_EQ(out, Bytes{7});
  }
  EXPECT_FALSE(std::filesystem::exists(request / "x.blob"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "x.blob"));
}

TEST(HashPathKey, HashesUtf16UnitsWithOneBackslashPerSeparatorRun) {
  // Each UTF-16 unit is hashed low byte first, and a slash becomes the unit 5C 00.
  const std::byte expected[] = {std::byte{0x5C}, std::byte{0},    std::byte{'a'},  std::byte{0},
                                std::byte{0x5C}, std::byte{0},    std::byte{0xE9}, std::byte{0},
                                std::byte{0x3D}, std::byte{0xD8}, std::byte{0x00}, std::byte{0xDE}};
  // "/a/é😀" as UTF-16: U+00E9, then U+1F600 as the pair D83D DE00.
  EXPECT_EQ(hashPathKey("/a/\xC3\xA9\xF0\x9F\x98\x80"), fnv1a64(expected));
  // Slashes and backslashes count alike, and a mixed run of them collapses into one separator.
  EXPECT_EQ(hashPathKey("//a\\\\/b"), hashPathKey("/a/b"));
  EXPECT_NE(hashPathKey("/a/B"), hashPathKey("/a/b"));
  // Bytes that are not UTF-8 keep paths apart instead of collapsing them.
  EXPECT_NE(hashPathKey("/a/\xFF"), hashPathKey("/a/\xFE"));
}

// Run by the next test in a fresh process: a blob copied from another process's workspace
// into this one must not open, while this process's own blobs do.
TEST(SealedStoreInChild, CannotOpenAnotherProcesssBlob) {
  KV_ONLY_IN_FRESH_PROCESS();
  const char* foreign = std::getenv("KV_TEST_FOREIGN_BLOB");
  ASSERT_NE(foreign, nullptr);
  const std::filesystem::path copy = blobPath("foreign.blob");
  // The copy lies directly in this process's workspace, so the refusal below cannot come from its
  // location.
  std::filesystem::copy_file(foreign, copy);
  Bytes out = {5};
  EXPECT_FALSE(SealedStore::read(copy, kRecordKey, out));
  EXPECT_EQ(out, Bytes{5});
  // Shows that the store works here, so the earlier failure belongs to the foreign blob.
  ASSERT_TRUE(SealedStore::write(blobPath("own.blob"), kRecordKey, Bytes{1, 2}));
  EXPECT_TRUE(SealedStore::read(blobPath("own.blob"), kRecordKey, out));
}

TEST(SealedStore, ReadsOnlyInTheWritingProcess) {
  const std::filesystem::path path = blobPath("mine.blob");
  ASSERT_TRUE(SealedStore::write(path, kRecordKey, randomBytes(300, 3)));
  // Must stay in scope until the child has run, because the child finds the blob through this
  // variable.
  test::ScopedVariable foreign("KV_TEST_FOREIGN_BLOB", path.c_str());
  EXPECT_PASSES_IN_FRESH_PROCESS("SealedStoreInChild.*");
}

}  // namespace
}  // namespace kv
