// The native DWG probe on a 1 GiB sparse file: signature, 64 sample windows, the decode schedule
// and the 256-row input manifest, read with pread (the first probe builds and seals the shard,
// the later ones verify and reuse it). Prints the probe time and the file bytes covered per
// second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dwg/probe/native_dwg_probe.h"

namespace {

constexpr std::uint64_t kFileBytes = 1ull << 30;

void BM_NativeProbeSparseGiB(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvenor-probe-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0 || ::write(fd, "AC1032", 6) != 6 || ::ftruncate(fd, kFileBytes) != 0) {
    state.SkipWithError("cannot make the sparse file");
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  kv::NativeDwgProbe probe;
  for (auto _ : state) {
    std::string reason;
    if (!kv::probeNativeDwg(pattern, 8, probe, &reason)) {
      state.SkipWithError(reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(probe.fingerprint);
  }
  std::filesystem::remove(pattern);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["chunks"] = static_cast<double>(probe.schedule.chunkCount);
  state.counters["manifestReady"] = probe.manifest.ready ? 1 : 0;
  state.counters["manifestReused"] = probe.manifest.reused ? 1 : 0;
}
BENCHMARK(BM_NativeProbeSparseGiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
