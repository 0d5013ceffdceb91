// libFuzzer target for the native DWG probe's reading of a file's bytes: any input must be
// rejected or give in-range statistics, a schedule within its limits and one row per chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dwg/probe/native_dwg_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kv::NativeByteReader read = [&](std::uint64_t offset, std::span<std::byte> out) {
    if (offset > size || out.size() > size - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), data + offset, out.size());
    return true;
  };
  const std::uint32_t workers = size > 6 ? data[6] : 0;
  kv::NativeDwgProbe probe;
  if (!kv::checkNativeDwgSignature(read, size, workers, probe, nullptr)) return 0;
  if (probe.sampledBytes != size) std::abort();
  if (!(probe.entropyBitsPerByte >= 0.0 && probe.entropyBitsPerByte <= 8.0 + 1e-9)) std::abort();
  if (probe.zeroRatio < 0.0 || probe.zeroRatio > 1.0 || probe.asciiRatio < 0.0 ||
      probe.asciiRatio > 1.0)
    std::abort();
  const kv::NativeDecodeSchedule& plan = probe.schedule;
  if (plan.hardwareWorkers < 1 || plan.hardwareWorkers > 64 || plan.decoderWorkers < 1 ||
      plan.decoderWorkers > plan.hardwareWorkers || plan.normalizeWorkers < 1 ||
      plan.normalizeWorkers > plan.hardwareWorkers || plan.chunkCount < 1)
    std::abort();
  // Small chunks so that whole and edge-only scans both occur on short inputs.
  probe.schedule.chunkBytes = 9000;
  probe.schedule.chunkCount = size / 9000 + 1;
  std::vector<kv::NativeChunkRecord> rows(probe.schedule.chunkCount);
  if (!kv::scanNativeChunks(0, rows.size(), probe, read, rows)) std::abort();
  std::uint64_t covered = 0;
  for (const kv::NativeChunkRecord& row : rows) {
    if (row.entropy > 65535 || row.zeroShare > 65535 || row.asciiShare > 65535) std::abort();
    covered += row.length;
  }
  if (covered != size) std::abort();
  return 0;
}
