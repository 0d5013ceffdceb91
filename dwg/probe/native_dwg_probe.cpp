/*
 * Decides whether a file looks like a DWG and plans how to decode it. The path is opened and
 * checked to be a regular, non-empty file, then the signature is read and the content sampled for
 * a fingerprint, entropy and byte ratios. The schedule is derived from those figures and the
 * worker count, so sampling has to come first. An input manifest is built last, and its failure
 * does not fail the probe.
 */
#include "dwg/probe/native_dwg_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>

#include "core/hash/fnv1a.h"
#include "platform/fs/file_descriptor.h"
#include "platform/sysinfo/host_facts.h"

namespace kv {

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kSampleWindow = 16384;
// 64 windows of 16384 bytes make exactly 1 MiB, the size up to which a file is read whole, so no
// file has more than that sampled.
constexpr std::uint64_t kSampleWindows = 64;

void setReason(std::string* reason, const char* text) {
  if (reason) *reason = text;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Running totals over the samples. The hash continues from one window to the next, so it depends
// on the order in which they are added.
struct SampleStats {
  std::array<std::uint64_t, 256> histogram = {};
  std::uint64_t total = 0;
  std::uint64_t zeros = 0;
  std::uint64_t printable = 0;
  std::uint64_t hash = kFnv1a64DwgStart;

  void add(std::span<const std::byte> bytes) {
    for (std::byte b : bytes) {
      const auto value = std::to_integer<unsigned>(b);
      ++histogram[value];
      if (value == 0) ++zeros;
      if (value >= 32 && value <= 126) ++printable;
    }
    total += bytes.size();
    hash = fnv1a64Update(hash, bytes);
  }
};

// pread may return fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is retried; any other error, or the end of the file before the buffer is full,
// fails.
bool readWhole(int fd, std::uint64_t offset, std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

// An unlisted signature gives 0 and is not an error: the signature check accepts any "AC10"
// followed by two digits.
std::int32_t dwgReleaseYear(std::string_view signature) {
  struct Release {
    std::string_view signature;
    std::int32_t year;
  };
  static constexpr Release kReleases[] = {
      {"AC1012", 1992}, {"AC1014", 1997}, {"AC1015", 2000}, {"AC1018", 2004},
      {"AC1021", 2007}, {"AC1024", 2010}, {"AC1027", 2013}, {"AC1032", 2018},
  };
  for (const Release& release : kReleases)
    if (release.signature == signature) return release.year;
  return 0;
}

double byteEntropyBits(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total) {
  if (total == 0) return 0.0;
  double bits = 0.0;
  for (std::uint64_t count : histogram) {
    // Unused byte values are skipped because log2(0) is minus infinity and would turn the sum into
    // NaN. Two values used equally often give 1 bit, all 256 used equally give 8.
    if (count == 0) continue;
    const double p = static_cast<double>(count) / static_cast<double>(total);
    bits -= p * std::log2(p);
  }
  return bits;
}

// Sizes chunks and worker counts from the file size and sampled statistics. For 16 MiB, 8 workers
// and low entropy, the chunks are 1 MiB, so there are 16; the size cap allows 4 decoders, and
// normalizing gets all 8 workers.
NativeDecodeSchedule planNativeDecode(const NativeDwgProbe& probe, std::uint32_t requestedWorkers) {
  NativeDecodeSchedule plan;
  const std::uint64_t n = probe.fileBytes;
  std::uint32_t w = requestedWorkers;
  if (w == 0) w = platform::usableProcessorCount();
  plan.hardwareWorkers = std::min<std::uint32_t>(std::max<std::uint32_t>(w, 1), 64);
  const double e = std::clamp(probe.entropyBitsPerByte / 8.0, 0.0, 1.0);
  const double mib = std::max(static_cast<double>(n) / static_cast<double>(kMiB), 0.0);
  // Size counts logarithmically and the content adds at most 704. A 15 MiB file with full entropy
  // and no zero or printable bytes scores 4 * 256 + 704 = 1728.
  const double score = std::log2(mib + 1.0) * 256.0 + e * 384.0 +
                       std::clamp(1.0 - probe.zeroRatio, 0.0, 1.0) * 192.0 +
                       std::clamp(1.0 - probe.asciiRatio, 0.0, 1.0) * 128.0;
  plan.workloadScore = static_cast<std::uint64_t>(std::llround(std::max(0.0, score)));
  if (n < 8 * kMiB) {
    plan.chunkBytes = 512 * 1024;
  } else if (n < 128 * kMiB) {
    plan.chunkBytes = kMiB;
  } else {
    plan.chunkBytes = e > 0.8 ? 2 * kMiB : 4 * kMiB;
  }
  // Rounds up so that a partial last chunk counts, and keeps at least one chunk even for a size of
  // 0.
  plan.chunkCount = std::max<std::uint64_t>((n + plan.chunkBytes - 1) / plan.chunkBytes, 1);
  const auto m =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(plan.chunkCount, plan.hardwareWorkers));
  const std::uint32_t cap = n < 4 * kMiB ? 2u : n < 32 * kMiB ? 4u : plan.hardwareWorkers;
  plan.decoderWorkers = std::max<std::uint32_t>(std::min(cap, m), 1);
  // An entropy share above 0.75 means more than 6 bits per byte. Such large files get all workers
  // but one, even beyond the chunk count: 40 MiB in 40 chunks with 64 workers gives 63 decoders.
  if (e > 0.75 && plan.hardwareWorkers >= 8 && n >= 32 * kMiB) {
    plan.decoderWorkers =
        std::min(std::max(plan.decoderWorkers, plan.hardwareWorkers - 1), plan.hardwareWorkers);
  }
  plan.normalizeWorkers =
      std::max<std::uint32_t>(std::min(std::max(plan.decoderWorkers, m), plan.hardwareWorkers), 1);
  // The score can demand this below 192 MiB, but only from about 169 MiB, as the content part is
  // limited to 704 of the 2600.
  plan.boundedMemory = n >= 192 * kMiB || plan.workloadScore >= 2600;
  plan.batchEntities = plan.boundedMemory ? 4096 : 8192;
  return plan;
}

bool checkNativeDwgSignature(const NativeByteReader& read, std::uint64_t fileBytes,
                             std::uint32_t requestedWorkers, NativeDwgProbe& probe,
                             std::string* reason) {
  probe.fileBytes = fileBytes;
  std::array<std::byte, 6> head = {};
  if (fileBytes < head.size() || !read(0, head)) {
    setReason(reason, "native DWG probe rejected file signature");
    return false;
  }
  const std::string signature(reinterpret_cast<const char*>(head.data()), head.size());
  if (signature.compare(0, 4, "AC10") != 0 || !isDigit(signature[4]) || !isDigit(signature[5])) {
    setReason(reason, "native DWG probe rejected file signature");
    return false;
  }
  probe.signature = signature;
  probe.releaseYear = dwgReleaseYear(signature);

  SampleStats stats;
  std::vector<std::byte> buffer;
  if (fileBytes <= kMiB) {
    buffer.resize(static_cast<std::size_t>(fileBytes));
    if (!read(0, buffer)) {
      setReason(reason, "invalid mapped file size");
      return false;
    }
    stats.add(buffer);
  } else {
    buffer.resize(kSampleWindow);
    for (std::uint64_t i = 0; i < kSampleWindows; ++i) {
      // Spreads the windows evenly, the first at offset 0 and the last ending at the end of the
      // file. Since the file is larger than 1 MiB, the starts are at least 16384 bytes apart and
      // the windows do not overlap.
      const std::uint64_t start = i * (fileBytes - kSampleWindow) / (kSampleWindows - 1);
      if (!read(start, buffer)) {
        setReason(reason, "invalid mapped file size");
        return false;
      }
      stats.add(buffer);
    }
  }
  // The size is hashed in little-endian order after the samples, so two files with equal samples
  // but different lengths still feed different data into the fingerprint.
  std::array<std::byte, 8> size = {};
  for (std::size_t i = 0; i < size.size(); ++i)
    size[i] = static_cast<std::byte>((fileBytes >> (8 * i)) & 0xFF);
  probe.fingerprint = fnv1a64Update(stats.hash, size);
  probe.sampledBytes = stats.total;
  probe.entropyBitsPerByte = byteEntropyBits(stats.histogram, stats.total);
  // The total cannot be zero here, because files shorter than the six signature bytes were refused
  // above.
  probe.zeroRatio = static_cast<double>(stats.zeros) / static_cast<double>(stats.total);
  probe.asciiRatio = static_cast<double>(stats.printable) / static_cast<double>(stats.total);
  // Must come after the size, entropy and ratios are set, since the plan reads them from the
  // probe.
  probe.schedule = planNativeDecode(probe, requestedWorkers);
  return true;
}

bool probeNativeDwg(const std::filesystem::path& path, std::uint32_t requestedWorkers,
                    NativeDwgProbe& probe, std::string* reason) {
  probe = NativeDwgProbe{};
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file test below
  // then rejects it.
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.isOpen()) {
    setReason(reason, "cannot open mapped file");
    return false;
  }
  struct stat info = {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    setReason(reason, "invalid mapped file size");
    return false;
  }
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const int fd = file.get();
  // The reader captures the bare descriptor, so it may be used only while file is open, that is,
  // within this call.
  const NativeByteReader read = [fd](std::uint64_t offset, std::span<std::byte> out) {
    return readWhole(fd, offset, out);
  };
  if (!checkNativeDwgSignature(read, static_cast<std::uint64_t>(info.st_size), requestedWorkers,
                               probe, reason))
    return false;
  try {
    buildNativeInputManifest(read, probe, probe.manifest);
  } catch (const std::exception&) {
    // A manifest that could not be built is marked not ready, and the probe still succeeds with
    // its signature, statistics and schedule.
    probe.manifest.backendAvailable = true;
    probe.manifest.ready = false;
    probe.manifest.reused = false;
  }
  return true;
}

}  // namespace kv
