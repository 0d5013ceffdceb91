/*
 * Splits a DWG into chunks, measures each chunk on worker threads and keeps the rows as a sealed
 * shard in the workspace. buildNativeInputManifest gives each thread its own range of one shared
 * row vector, which scanNativeChunks fills; the rows are then encoded, written if the shard is
 * absent, read back and compared. The probe must already carry its size, fingerprint and schedule,
 * because chunk offsets, thread ranges and the shard name derive from them. A failure on the way
 * returns early with ready still false.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "core/hash/fnv1a.h"
#include "dwg/probe/native_dwg_probe.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"

namespace kv {

namespace {

// Longer chunks are sampled at their first and last 4096 bytes only. The limit must stay at least
// twice the edge size, or the two samples could overlap and count bytes twice.
constexpr std::uint64_t kWholeChunkLimit = 8192;
constexpr std::uint64_t kChunkEdgeBytes = 4096;

std::uint64_t share16(double value) {
  return static_cast<std::uint64_t>(std::llround(std::clamp(value, 0.0, 1.0) * 65535.0));
}

std::vector<std::uint8_t> encodeRows(std::span<const NativeChunkRecord> rows) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(rows.size() * kNativeChunkRecordBytes);
  for (const NativeChunkRecord& row : rows) {
    // Field order is the stored format and must match the order in which readNativeManifestShard
    // fills a record. Shifting out the low byte first makes the bytes independent of the host's
    // byte order.
    for (std::uint64_t value : {row.offset, row.length, row.hash, row.entropy, row.zeroShare,
                                row.asciiShare, row.cost, row.priorityKey}) {
      for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  return bytes;
}

std::uint64_t microsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}

std::span<const std::uint8_t> manifestKeyBytes(std::string_view key) {
  return {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()};
}

std::string lowerHex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // The body runs before the test so that zero yields "0" and not an empty string.
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

}  // namespace

bool scanNativeChunks(std::uint64_t begin, std::uint64_t end, const NativeDwgProbe& probe,
                      const NativeByteReader& read, std::span<NativeChunkRecord> rows) {
  const NativeDecodeSchedule& plan = probe.schedule;
  std::vector<std::byte> buffer;
  for (std::uint64_t k = begin; k < end; ++k) {
    const std::uint64_t offset = k * plan.chunkBytes;
    // Comparing before subtracting avoids unsigned wraparound for a chunk past the end, which gets
    // length 0. The last chunk is cut short: 2500000 bytes in chunks of 1048576 leave 402848 for
    // chunk 2.
    const std::uint64_t length =
        offset < probe.fileBytes ? std::min(plan.chunkBytes, probe.fileBytes - offset) : 0;
    std::array<std::uint64_t, 256> histogram = {};
    std::uint64_t zeros = 0;
    std::uint64_t printable = 0;
    std::uint64_t hash = kFnv1a64DwgStart;
    const auto scan = [&](std::uint64_t at, std::uint64_t count) {
      buffer.resize(static_cast<std::size_t>(count));
      if (!read(at, buffer)) return false;
      for (std::byte b : buffer) {
        const auto value = std::to_integer<unsigned>(b);
        ++histogram[value];
        if (value == 0) ++zeros;
        if (value >= 32 && value <= 126) ++printable;
      }
      hash = fnv1a64Update(hash, buffer);
      return true;
    };
    std::uint64_t scanned = 0;
    if (length <= kWholeChunkLimit) {
      if (length > 0 && !scan(offset, length)) return false;
      scanned = length;
    } else {
      if (!scan(offset, kChunkEdgeBytes) ||
          !scan(offset + length - kChunkEdgeBytes, kChunkEdgeBytes))
        return false;
      scanned = 2 * kChunkEdgeBytes;
    }
    const double entropy = byteEntropyBits(histogram, scanned);
    const double z = scanned ? static_cast<double>(zeros) / static_cast<double>(scanned) : 0.0;
    const double a = scanned ? static_cast<double>(printable) / static_cast<double>(scanned) : 0.0;
    // Indexed by the global chunk number, so rows must span the whole manifest; disjoint ranges
    // let threads share it without a lock.
    NativeChunkRecord& row = rows[static_cast<std::size_t>(k)];
    row.offset = offset;
    row.length = length;
    row.hash = hash;
    row.entropy = share16(entropy / 8.0);
    row.zeroShare = share16(z);
    row.asciiShare = share16(a);
    // A zero share of 0.25 and 4 bits of entropy cost 384 + 512 = 896; the sum cannot exceed 1536,
    // which leaves room for the shift below.
    row.cost = static_cast<std::uint64_t>(std::llround((1.0 - z) * 512.0 + entropy / 8.0 * 1024.0));
    // Cost fills the upper half and the inverted index the lower, so a larger key means higher
    // cost and, at equal cost, the earlier chunk.
    row.priorityKey = (row.cost << 32) | (0xFFFFFFFFull - static_cast<std::uint32_t>(k));
  }
  return true;
}

bool readNativeManifestShard(const std::filesystem::path& shard, std::string_view key,
                             std::vector<NativeChunkRecord>& rows) {
  std::vector<std::uint8_t> blob;
  if (!SealedStore::read(shard, manifestKeyBytes(key), blob)) return false;
  if (blob.size() % kNativeChunkRecordBytes != 0) return false;
  rows.assign(blob.size() / kNativeChunkRecordBytes, NativeChunkRecord{});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::uint64_t values[8] = {};
    for (int field = 0; field < 8; ++field) {
      for (int i = 0; i < 8; ++i)
        values[field] |= static_cast<std::uint64_t>(blob[r * 64 + field * 8 + i]) << (8 * i);
    }
    rows[r] = {values[0], values[1], values[2], values[3],
               values[4], values[5], values[6], values[7]};
  }
  return true;
}

void buildNativeInputManifest(const NativeByteReader& read, const NativeDwgProbe& probe,
                              NativeManifestStatus& status) {
  const auto start = std::chrono::steady_clock::now();
  const NativeDecodeSchedule& plan = probe.schedule;
  status.backendAvailable = true;
  status.ready = false;
  status.reused = false;
  status.rows = plan.chunkCount;
  // One worker per chunk at most, and one even when there are no chunks: 3 chunks with 8 decoder
  // workers start 3 threads.
  status.workers = std::max<std::uint32_t>(
      static_cast<std::uint32_t>(std::min<std::uint64_t>(
          std::min<std::uint64_t>(plan.chunkCount, 0xFFFFFFFFull), plan.decoderWorkers)),
      1);
  std::vector<NativeChunkRecord> rows(static_cast<std::size_t>(status.rows));
  const auto scanStart = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  // Holds char rather than bool because vector<bool> packs flags into shared words, and the
  // threads' unsynchronised writes would race.
  std::vector<char> scanned(status.workers, 0);
  bool started = true;
  for (std::uint32_t i = 0; i < status.workers; ++i) {
    // Integer division leaves no gap or overlap: 10 rows on 4 workers split at 0, 2, 5, 7 and 10.
    const std::uint64_t begin = i * status.rows / status.workers;
    const std::uint64_t end = (i + 1ull) * status.rows / status.workers;
    try {
      threads.emplace_back([&, i, begin, end] {
        scanned[i] = scanNativeChunks(begin, end, probe, read, rows) ? 1 : 0;
      });
    } catch (const std::system_error&) {
      // Threads already running must still be joined below, since destroying a joinable
      // std::thread terminates the process.
      started = false;
      break;
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  status.sampleMicros = microsSince(scanStart);
  if (!started || std::find(scanned.begin(), scanned.end(), 0) != scanned.end()) return;

  const std::string name =
      "native_" + lowerHex(probe.fingerprint) + "_" + std::to_string(probe.fileBytes) + ".kdb";
  const std::string key = "native:" + name;
  const std::filesystem::path shard = WorkspaceSandbox::instance().path() / name;
  const std::vector<std::uint8_t> fresh = encodeRows(rows);
  std::error_code error;
  const bool existed = std::filesystem::exists(shard, error);
  if (error) return;
  if (!existed && !SealedStore::write(shard, manifestKeyBytes(key), fresh)) return;
  std::vector<NativeChunkRecord> stored;
  // An existing shard is compared, not overwritten; one that differs from the fresh rows leaves
  // the status not ready.
  if (!readNativeManifestShard(shard, key, stored) || encodeRows(stored) != fresh) return;
  status.reused = existed;
  status.encodeMicros = microsSince(start);
  status.ready = true;
}

}  // namespace kv
