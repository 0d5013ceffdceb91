// SHA-256 throughput over seeded random buffers, with the processor rounds and the portable ones.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/hash/internal/sha256_blocks.h"
#include "core/hash/sha256.h"

namespace {

// The fixed seed gives both benchmarks the same bytes for the same size.
std::string randomBytes(std::size_t size) {
  std::mt19937_64 random(0x5a256u);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

void BM_Sha256Hex(benchmark::State& state) {
  const std::string data = randomBytes(static_cast<std::size_t>(state.range(0)));
  // The reference comes from the same function, so the comparison notices a digest that changes,
  // not one that is wrong throughout.
  const std::string expected = kv::sha256Hex(data);
  for (auto _ : state) {
    std::string digest = kv::sha256Hex(data);
    if (digest != expected) state.SkipWithError("digest changed between runs");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Hex)->Arg(64)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

void BM_Sha256PortableRounds(benchmark::State& state) {
  const std::string data = randomBytes(static_cast<std::size_t>(state.range(0)));
  const auto* blocks = reinterpret_cast<const std::uint8_t*>(data.data());
  // The start words need not be the standard ones: the two results are only compared with each
  // other, so it is enough that all three arrays begin alike.
  std::uint32_t fast[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t portable[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Whole 64-byte blocks without padding: 1 MiB is 16,384 blocks. A size that is no multiple of 64
  // would leave its tail out.
  kv::internal::sha256CompressBlocks(fast, blocks, data.size() / 64);
  for (auto _ : state) {
    std::uint32_t h[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    kv::internal::sha256CompressPortable(h, blocks, data.size() / 64);
    benchmark::DoNotOptimize(h);
    // h ends with the iteration, so its words are copied out for the check after the loop.
    std::copy(h, h + 8, portable);
  }
  if (!std::equal(fast, fast + 8, portable)) state.SkipWithError("portable rounds differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256PortableRounds)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
