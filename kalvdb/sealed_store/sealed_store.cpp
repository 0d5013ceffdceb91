// Sealing and opening blobs: path and size checks under a striped lock, the 36-byte image
// header, ARIA-256-GCM with a constant label and the record key as associated data, and the
// image in 256-byte rows of 32 little-endian words.
#include "kalvdb/sealed_store/sealed_store.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>

#include "kalvdb/database.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/path_key.h"
#include "kalvdb/snapshot.h"
#include "kalvdb/transaction.h"
#include "platform/crypto/aria_gcm.h"
#include "platform/fs/exclusive_file.h"
#include "platform/random.h"

namespace kv {

namespace {

constexpr std::uint8_t kMagic[8] = {'K', 'V', 'A', 'R', 'I', 'A', '2', '1'};
// Binds every tag to this use of the key, whatever else it might ever seal.
constexpr std::uint8_t kAssociatedLabel[8] = {'K', 'V', 'S', 'E', 'A', 'L', '0', '1'};
constexpr std::size_t kWordsPerRow = kSealedRowBytes / 8;
constexpr std::size_t kStripes = 64;

std::mutex& stripeFor(const std::filesystem::path& path) {
  static std::array<std::mutex, kStripes> stripes;
  // The mask works because kStripes is a power of two. Different paths can share a stripe and then
  // wait for each other, so one thread must not hold two stripes at once: both could be the same
  // non-recursive mutex.
  return stripes[hashPathKey(path) & (kStripes - 1)];
}

bool recordKeyFits(std::span<const std::uint8_t> recordKey) {
  return !recordKey.empty() && recordKey.size() <= kSealedMaxRecordKeyBytes;
}

std::vector<std::uint8_t> associatedData(std::span<const std::uint8_t> recordKey) {
  // The label has a fixed length and comes first, so the boundary to the record key is
  // unambiguous. Another record key gives other associated data and fails the tag check.
  std::vector<std::uint8_t> associated(kAssociatedLabel,
                                       kAssociatedLabel + sizeof(kAssociatedLabel));
  associated.insert(associated.end(), recordKey.begin(), recordKey.end());
  return associated;
}

// The blob must sit directly in the workspace and must not be a symbolic link. Creates the
// workspace on first use; a failure to make it is a refusal.
bool pathAllowed(const std::filesystem::path& path) {
  const WorkspaceSandbox& workspace = WorkspaceSandbox::instance();
  return path.parent_path() == workspace.path() && !platform::isSymbolicLink(path);
}

void removeDatabaseFiles(const std::filesystem::path& path) {
  std::error_code ignored;
  for (const char* suffix : {"", ".journal", ".pending", ".lock"}) {
    std::filesystem::path file = path;
    file += suffix;
    // The error_code overload keeps a failed removal from throwing, which matters because sealInto
    // calls this in its catch block before rethrowing.
    std::filesystem::remove(file, ignored);
  }
}

std::uint64_t rowsFor(std::uint64_t imageBytes) {
  // Rounds up: 300 data bytes give a 336-byte image and (336 + 255) / 256 = 2 rows, the second
  // carrying 80 image bytes in its first 10 words.
  return (imageBytes + kSealedRowBytes - 1) / kSealedRowBytes;
}

void storeImage(const std::filesystem::path& path, const std::vector<std::uint8_t>& image) {
  kalvdb::Database database = kalvdb::open(path, SealedStore::schema(), kSealedCacheCapacity);
  kalvdb::Transaction transaction = database.begin();
  const std::uint64_t length = image.size();
  std::vector<kalvdb::Value> row(1 + kWordsPerRow);
  for (std::uint64_t r = 0; r < rowsFor(length); ++r) {
    row[0] = length;
    for (std::size_t j = 0; j < kWordsPerRow; ++j) {
      // Starting each word at 0 pads the end of the last row with zeros and keeps the reused row
      // buffer from carrying over words of the row before.
      std::uint64_t word = 0;
      const std::uint64_t start = r * kSealedRowBytes + j * 8;
      for (std::uint64_t b = 0; b < 8 && start + b < length; ++b)
        word |= std::uint64_t{image[start + b]} << (8 * b);
      row[1 + j] = word;
    }
    transaction.append(row);
  }
  transaction.commit();
}

bool sealInto(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
              std::span<const std::uint8_t> data) {
  // The image holds the magic at 0, the 12-byte nonce at 8, the 16-byte tag at 20 and, from 36 on,
  // ciphertext as long as the data.
  std::vector<std::uint8_t> image(kSealedHeaderBytes + data.size());
  memcpy(image.data(), kMagic, sizeof(kMagic));
  std::span<std::uint8_t> nonce(image.data() + 8, platform::kGcmNonceBytes);
  // Blobs of this process share one key, and GCM loses its protection when a nonce repeats under a
  // key, so each seal draws a new one.
  if (!platform::fillRandomBytes(std::as_writable_bytes(nonce))) return false;
  const std::vector<std::uint8_t> associated = associatedData(recordKey);
  if (!platform::ariaGcmSelfTestPassed()) return false;
  const WorkspaceSandbox& workspace = WorkspaceSandbox::instance();
  // The final true selects sealing: ciphertext and tag go straight into the image. A failure
  // returns before storeImage has touched the disk.
  if (!platform::ariaGcm(workspace.sealKey(), nonce, associated, data,
                         std::span(image.data() + kSealedHeaderBytes, data.size()),
                         std::span(image.data() + 20, platform::kGcmTagBytes), true))
    return false;
  try {
    storeImage(path, image);
  } catch (...) {
    // A half-written database would block this path for the life of the process.
    removeDatabaseFiles(path);
    // The transaction and database handle in storeImage were already destroyed by unwinding when
    // the files were removed. Rethrowing lets write print the cause.
    throw;
  }
  return true;
}

bool openFrom(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
              std::vector<std::uint8_t>& out) {
  if (!pathAllowed(path)) return false;
  struct stat info = {};
  // This comes before kalvdb::open, which creates a database where there is none, as storeImage
  // relies on; reading a missing path must not leave files behind.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kSealedMaxFileBytes)
    return false;
  kalvdb::Database database = kalvdb::open(path, SealedStore::schema(), kSealedCacheCapacity);
  const kalvdb::Snapshot snapshot = database.snapshot();
  const std::uint64_t rows = snapshot.rowCount();
  if (snapshot.columns() != SealedStore::schema() || rows < 1 || rows > kSealedMaxRows)
    return false;
  const std::uint64_t length = std::get<std::uint64_t>(snapshot.get(0, 0));
  // The lower bound is tested first so the subtraction cannot wrap, and both bounds are tested
  // before the stored length sizes an allocation. The row count must match exactly: 336 bytes need
  // 2 rows.
  if (length < kSealedHeaderBytes || length - kSealedHeaderBytes > kSealedMaxDataBytes ||
      rows != rowsFor(length))
    return false;
  std::vector<std::uint8_t> image(length);
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (std::get<std::uint64_t>(snapshot.get(r, 0)) != length) return false;
    for (std::size_t j = 0; j < kWordsPerRow; ++j) {
      const std::uint64_t start = r * kSealedRowBytes + j * 8;
      if (start >= length) break;
      const std::uint64_t word = std::get<std::uint64_t>(snapshot.get(r, 1 + j));
      for (std::uint64_t b = 0; b < 8 && start + b < length; ++b)
        image[start + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
  }
  if (memcmp(image.data(), kMagic, sizeof(kMagic)) != 0) return false;
  const std::vector<std::uint8_t> associated = associatedData(recordKey);
  if (!platform::ariaGcmSelfTestPassed()) return false;
  const WorkspaceSandbox& workspace = WorkspaceSandbox::instance();
  std::vector<std::uint8_t> plain(length - kSealedHeaderBytes);
  const std::span<std::uint8_t> tag(image.data() + 20, platform::kGcmTagBytes);
  if (!platform::ariaGcm(workspace.sealKey(), std::span(image.data() + 8, platform::kGcmNonceBytes),
                         associated, std::span(image.data() + kSealedHeaderBytes, plain.size()),
                         plain, tag, false)) {
    // The buffer may hold decrypted bytes that failed authentication, so it is wiped before it is
    // freed; unlike memset, explicit_bzero is not optimised away.
    explicit_bzero(plain.data(), plain.size());
    return false;
  }
  // The only assignment to out, so a refused read leaves the caller's vector as it was.
  out = std::move(plain);
  return true;
}

}  // namespace

const std::vector<kalvdb::ColumnSpec>& SealedStore::schema() {
  static const std::vector<kalvdb::ColumnSpec> columns = [] {
    std::vector<kalvdb::ColumnSpec> list;
    // Column 0 holds the image length and the next 32 the image words. openFrom compares the
    // stored columns with this list, so changing a name, type or position makes it refuse blobs
    // written with the old one.
    list.push_back({"aria_bytes_v1547v2", kalvdb::ColumnType::UInt64});
    for (std::size_t j = 0; j < kWordsPerRow; ++j)
      list.push_back({"seal_" + std::to_string(j), kalvdb::ColumnType::UInt64});
    return list;
  }();
  return columns;
}

bool SealedStore::write(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
                        std::span<const std::uint8_t> data) {
  if (data.size() > kSealedMaxDataBytes || !recordKeyFits(recordKey)) return false;
  std::unique_lock lock(stripeFor(path));
  try {
    if (!pathAllowed(path)) return false;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(status)) {
      // Write-once: an existing blob only confirms that it already holds these bytes.
      lock.unlock();
      // The stripe had to be released first because read locks the same one and std::mutex is not
      // recursive. The result is true only if the blob opens under this record key and holds
      // exactly these bytes.
      std::vector<std::uint8_t> existing;
      return read(path, recordKey, existing) && existing.size() == data.size() &&
             std::equal(existing.begin(), existing.end(), data.begin());
    }
    return sealInto(path, recordKey, data);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sandbox saveTable failed: %s\n", e.what());
    return false;
  } catch (...) {
    return false;
  }
}

bool SealedStore::read(const std::filesystem::path& path, std::span<const std::uint8_t> recordKey,
                       std::vector<std::uint8_t>& out) {
  if (!recordKeyFits(recordKey)) return false;
  std::lock_guard lock(stripeFor(path));
  try {
    return openFrom(path, recordKey, out);
  } catch (...) {
    // An exception from the database counts as a refusal; unlike write, nothing is printed.
    return false;
  }
}

}  // namespace kv
