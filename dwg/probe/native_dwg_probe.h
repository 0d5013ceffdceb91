// The probe of a DWG file before the bridge decodes it: signature, sampled statistics, the
// decode schedule handed to the bridge and the per-chunk input manifest kept in the workspace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct NativeDecodeSchedule {
  std::uint32_t hardwareWorkers = 1;
  std::uint32_t decoderWorkers = 1;    // also the manifest's thread limit
  std::uint32_t normalizeWorkers = 1;  // the bridge's worker count
  std::uint64_t chunkBytes = 1048576;
  std::uint64_t chunkCount = 1;
  std::uint64_t workloadScore = 0;
  bool boundedMemory = false;
  std::uint32_t batchEntities = 4096;
};

struct NativeManifestStatus {
  bool backendAvailable = false;
  bool ready = false;
  bool reused = false;
  std::uint64_t rows = 0;
  std::uint32_t workers = 1;
  std::uint64_t sampleMicros = 0;
  std::uint64_t encodeMicros = 0;  // set only when ready
};

struct NativeDwgProbe {
  std::string signature;
  std::int32_t releaseYear = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t sampledBytes = 0;
  double entropyBitsPerByte = 0.0;
  double zeroRatio = 0.0;
  double asciiRatio = 0.0;
  std::uint64_t fingerprint = 0;
  NativeDecodeSchedule schedule;
  NativeManifestStatus manifest;
  bool decoderFallback = true;  // the bridge decodes the objects, never the probe
};

// One 64-byte manifest row: eight little-endian unsigned 64-bit values.
struct NativeChunkRecord {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  std::uint64_t entropy = 0;  // 0..65535
  std::uint64_t zeroShare = 0;
  std::uint64_t asciiShare = 0;
  std::uint64_t cost = 0;
  std::uint64_t priorityKey = 0;
};
inline constexpr std::size_t kNativeChunkRecordBytes = 64;

// Reads exactly out.size() bytes of the probed file at offset; false on a failed or short read.
// The file is read, never mapped: a mapping of a file that shrinks meanwhile faults.
using NativeByteReader = std::function<bool(std::uint64_t offset, std::span<std::byte> out)>;

// Release year of a six-byte DWG version signature, 0 when it is not a known release.
std::int32_t dwgReleaseYear(std::string_view signature);

// Shannon entropy in bits per byte of a byte histogram; 0 when total is 0.
double byteEntropyBits(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total);

// The decode plan for the probe's size and sampled statistics; requestedWorkers 0 means the
// hardware concurrency.
NativeDecodeSchedule planNativeDecode(const NativeDwgProbe& probe, std::uint32_t requestedWorkers);

// Accepts a file starting with "AC10" and two digits, then samples it and plans the decode.
bool checkNativeDwgSignature(const NativeByteReader& read, std::uint64_t fileBytes,
                             std::uint32_t requestedWorkers, NativeDwgProbe& probe,
                             std::string* reason);

// Fills rows[k] for every chunk index k in [begin, end). False when a read fails.
bool scanNativeChunks(std::uint64_t begin, std::uint64_t end, const NativeDwgProbe& probe,
                      const NativeByteReader& read, std::span<NativeChunkRecord> rows);

// Builds the manifest rows on worker threads and stores or verifies their sealed shard in the
// workspace root. Failures only leave the status not ready.
void buildNativeInputManifest(const NativeByteReader& read, const NativeDwgProbe& probe,
                              NativeManifestStatus& status);

// Reads a manifest shard back; false when it cannot be read or is not whole rows.
bool readNativeManifestShard(const std::filesystem::path& shard, std::string_view key,
                             std::vector<NativeChunkRecord>& rows);

// Probes the DWG at path. True when it was read and its signature accepted, whatever became of
// the manifest; false with the reason otherwise. The record is reset first.
bool probeNativeDwg(const std::filesystem::path& path, std::uint32_t requestedWorkers,
                    NativeDwgProbe& probe, std::string* reason);

}  // namespace kv
