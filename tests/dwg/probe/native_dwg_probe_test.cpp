// The native probe: signatures, sampling, the decode schedule and the reused manifest shard.
#include "dwg/probe/native_dwg_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// The stream is a temporary that is destroyed at the end of its statement, so the bytes are
// flushed and the file closed before the path is returned and probed. Binary mode keeps the bytes
// exact on platforms that translate newlines.
std::filesystem::path writeFile(const test::TempDir& dir, const std::string& name,
                                const std::string& bytes) {
  const std::filesystem::path path = dir / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A DWG-signed file of size bytes whose body cycles through a few byte values.
std::string lowEntropyFile(std::size_t size, const std::string& signature = "AC1032") {
  std::string bytes(size, '\0');
  // The literal is indexed from 0 to 4, which yields three zero bytes, then 'a' and 'b'. With
  // shares of 0.6, 0.2 and 0.2 the entropy is about 1.37 bits per byte, below the 2.0 that a later
  // test expects.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>("\0\0\0ab"[i % 5]);
  // Overwrites as many bytes as the signature has, so the file keeps the requested size.
  bytes.replace(0, signature.size(), signature);
  return bytes;
}

TEST(NativeDwgProbe, AcceptsDwgSignaturesAndRejectsOthersWithTheirReasons) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    bool accepted;
    std::int32_t year;
    std::string reason;
  };
  // A signature can be accepted without a known release year, as AC1009 shows with year 0. AC1015
  // alone is six bytes long and still passes, while five bytes are too few, and an empty file
  // fails earlier with a reason of its own.
  const Case cases[] = {
      {"AC1032" + std::string(100, 'x'), true, 2018, ""},
      {"AC1009" + std::string(100, 'x'), true, 0, ""},
      {"AC1015", true, 2000, ""},
      {"AC103", false, 0, "native DWG probe rejected file signature"},
      {"AC103X" + std::string(10, 'x'), false, 0, "native DWG probe rejected file signature"},
      {"AC20151234", false, 0, "native DWG probe rejected file signature"},
      {"", false, 0, "invalid mapped file size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 6));
    NativeDwgProbe probe;
    // The year and the reason start with stale values. Rejected files must still end with year 0,
    // so the probe has to reset its output on failure too.
    probe.releaseYear = 77;
    std::string reason = "stale";
    const bool ok = probeNativeDwg(writeFile(dir, "f.dwg", c.bytes), 2, probe, &reason);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(probe.releaseYear, c.year);
    if (c.accepted) {
      EXPECT_EQ(probe.signature, c.bytes.substr(0, 6));
      EXPECT_EQ(probe.fileBytes, c.bytes.size());
      EXPECT_EQ(probe.sampledBytes, c.bytes.size());
      EXPECT_TRUE(probe.decoderFallback);
    } else {
      EXPECT_EQ(reason, c.reason);
    }
  }
  NativeDwgProbe probe;
  std::string reason;
  EXPECT_FALSE(probeNativeDwg(dir / "missing.dwg", 1, probe, &reason));
  EXPECT_EQ(reason, "cannot open mapped file");
  // A directory is refused like a missing file, and the reason pointer may be null even when the
  // probe fails.
  EXPECT_FALSE(probeNativeDwg(dir.path(), 1, probe, nullptr));
}

TEST(NativeDwgProbe, LowEntropyThreeMebibytesOnEightWorkersAndTheSecondProbeReusesTheShard) {
  test::TempDir dir;
  const auto path = writeFile(dir, "low.dwg", lowEntropyFile(3 * 1048576));
  NativeDwgProbe first;
  ASSERT_TRUE(probeNativeDwg(path, 8, first, nullptr));
  EXPECT_EQ(first.sampledBytes, 1048576u);
  EXPECT_LT(first.entropyBitsPerByte, 2.0);
  EXPECT_EQ(first.schedule.hardwareWorkers, 8u);
  // 3 MiB in chunks of 512 KiB makes 6 chunks, and the 8 workers split into 2 decoders and 6
  // normalizers. The manifest then has one row per chunk and reports the same 2 workers as the
  // decoders.
  EXPECT_EQ(first.schedule.chunkBytes, 524288u);
  EXPECT_EQ(first.schedule.chunkCount, 6u);
  EXPECT_EQ(first.schedule.decoderWorkers, 2u);
  EXPECT_EQ(first.schedule.normalizeWorkers, 6u);
  EXPECT_FALSE(first.schedule.boundedMemory);
  EXPECT_EQ(first.schedule.batchEntities, 8192u);
  EXPECT_TRUE(first.manifest.backendAvailable);
  EXPECT_TRUE(first.manifest.ready);
  EXPECT_FALSE(first.manifest.reused);
  EXPECT_EQ(first.manifest.rows, 6u);
  EXPECT_EQ(first.manifest.workers, 2u);

  // The file is unchanged, so the second probe computes the same fingerprint and takes the
  // manifest left by the first one instead of producing it again.
  NativeDwgProbe second;
  ASSERT_TRUE(probeNativeDwg(path, 8, second, nullptr));
  EXPECT_EQ(second.fingerprint, first.fingerprint);
  EXPECT_TRUE(second.manifest.ready);
  EXPECT_TRUE(second.manifest.reused);
}

TEST(NativeDwgProbe, SamplesSmallFilesWholeAndLargeOnesInSixtyFourWindows) {
  test::TempDir dir;
  NativeDwgProbe whole;
  ASSERT_TRUE(probeNativeDwg(writeFile(dir, "a.dwg", lowEntropyFile(1048576)), 1, whole, nullptr));
  EXPECT_EQ(whole.sampledBytes, 1048576u);
  // One byte more switches to windows: a change in the middle of the file, outside every window,
  // leaves the fingerprint alone, while a change in the last byte moves it.
  std::string bytes = lowEntropyFile(1048577 + 100000);
  NativeDwgProbe windowed;
  ASSERT_TRUE(probeNativeDwg(writeFile(dir, "b.dwg", bytes), 1, windowed, nullptr));
  EXPECT_EQ(windowed.sampledBytes, 1048576u);
  // The 64 windows of 16384 bytes add up to the 1048576 sampled bytes. For this file of 1148577
  // bytes the stride is 1132193 / 63 = 17971, which leaves a gap of 1587 bytes after the first
  // window. The changed byte, at 16384 + 793 = 17177, lies in that gap.
  const std::uint64_t stride = (bytes.size() - 16384) / 63;
  bytes[16384 + (stride - 16384) / 2] ^= 0x5A;
  NativeDwgProbe unsampled;
  ASSERT_TRUE(probeNativeDwg(writeFile(dir, "c.dwg", bytes), 1, unsampled, nullptr));
  EXPECT_EQ(unsampled.fingerprint, windowed.fingerprint);
  // The stride is rounded down, so a window starting at 63 strides would stop 20 bytes before the
  // end of the file. This check therefore requires the last window to reach the final byte.
  bytes.back() ^= 0x5A;
  NativeDwgProbe lastByte;
  ASSERT_TRUE(probeNativeDwg(writeFile(dir, "d.dwg", bytes), 1, lastByte, nullptr));
  EXPECT_NE(lastByte.fingerprint, windowed.fingerprint);
}

TEST(NativeDwgProbe, PlansBoundedMemoryWorkerLimitsAndHighEntropyDecoders) {
  struct Case {
    std::uint64_t bytes;
    double entropy;
    std::uint32_t workers;
    std::uint64_t chunkBytes;
    std::uint32_t hardware;
    std::uint32_t decoders;
    bool bounded;
  };
  // The first two rows differ only in entropy, which halves the chunk from 4 MiB to 2 MiB. The 300
  // MiB files are planned with bounded memory and the smaller batch of 4096 entities, while 40 MiB
  // is not. A request for 100 workers is cut to 64, of which 63 decode, and the 1000-byte file
  // gets one decoder although 8 workers are there.
  const Case cases[] = {
      {300ull << 20, 2.0, 4, 4u << 20, 4, 4, true},
      {300ull << 20, 7.0, 4, 2u << 20, 4, 4, true},
      {10ull << 20, 2.0, 4, 1u << 20, 4, 4, false},
      {40ull << 20, 7.0, 100, 1u << 20, 64, 63, false},
      {1000, 2.0, 8, 512u << 10, 8, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    NativeDwgProbe probe;
    probe.fileBytes = c.bytes;
    probe.entropyBitsPerByte = c.entropy;
    // Both ratios stay the same in all rows, so the differences between plans come from size,
    // entropy and worker count alone.
    probe.zeroRatio = 0.5;
    probe.asciiRatio = 0.5;
    const NativeDecodeSchedule plan = planNativeDecode(probe, c.workers);
    EXPECT_EQ(plan.chunkBytes, c.chunkBytes);
    EXPECT_EQ(plan.hardwareWorkers, c.hardware);
    EXPECT_EQ(plan.decoderWorkers, c.decoders);
    EXPECT_EQ(plan.boundedMemory, c.bounded);
    EXPECT_EQ(plan.batchEntities, c.bounded ? 4096u : 8192u);
  }
}

TEST(NativeDwgProbe, ScansShortChunksWholeAndLongOnesByTheirEnds) {
  // 16385 bytes in chunks of 8192 give two full chunks and a third of a single byte, which is the
  // length expected of rows[2].
  const std::string data = lowEntropyFile(8192 + 8193);
  NativeDwgProbe probe;
  probe.fileBytes = data.size();
  probe.schedule.chunkBytes = 8192;
  probe.schedule.chunkCount = 3;
  std::uint64_t bytesRead = 0;
  // Stands in for a file and adds up the bytes requested, which shows whether a chunk was read
  // whole or only in part. It copies straight from data, so each requested range has to lie inside
  // it.
  const NativeByteReader read = [&](std::uint64_t offset, std::span<std::byte> out) {
    std::memcpy(out.data(), data.data() + offset, out.size());
    bytesRead += out.size();
    return true;
  };
  std::vector<NativeChunkRecord> rows(3);
  ASSERT_TRUE(scanNativeChunks(0, 3, probe, read, rows));
  EXPECT_EQ(bytesRead, 8192u + 8192u + 1u);
  EXPECT_EQ(rows[1].offset, 8192u);
  EXPECT_EQ(rows[2].length, 1u);
  // The upper half of the key is the cost and the lower half is 0xFFFFFFFF minus the chunk index.
  // Between chunks of equal cost the earlier one therefore has the larger key.
  EXPECT_EQ(rows[2].priorityKey & 0xFFFFFFFFu, 0xFFFFFFFFu - 2u);
  EXPECT_EQ(rows[0].priorityKey >> 32, rows[0].cost);
  EXPECT_LE(rows[0].entropy, 65535u);

  // A chunk of 8193 bytes reads its first and last 4096 bytes only.
  probe.schedule.chunkBytes = 8193;
  probe.schedule.chunkCount = 2;
  bytesRead = 0;
  // Scans the first chunk alone. Its two end pieces cover 8192 of 8193 bytes, so one byte in the
  // middle is never requested, yet the row still records the full length.
  ASSERT_TRUE(scanNativeChunks(0, 1, probe, read, rows));
  EXPECT_EQ(bytesRead, 8192u);
  EXPECT_EQ(rows[0].length, 8193u);
}

}  // namespace
}  // namespace kv
