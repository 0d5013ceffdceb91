// Throughput of the CRC-32 and CRC-32C registers against the bit-at-a-time definition.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/codec/crc32.h"

namespace {

// Each byte is the low eight bits of one draw from a fixed seed, so equal sizes give equal
// buffers.
std::vector<unsigned char> randomBytes(std::size_t size) {
  std::mt19937_64 random(20261216);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes)
    b = static_cast<unsigned char>(random());
  return bytes;
}

// Works on the raw register, lowest bit first, so the polynomial must be in its bit-reversed form.
// Neither the initial 0xFFFFFFFF nor a final inversion is applied here; the caller passes the
// start value.
std::uint32_t bitwiseUpdate(std::uint32_t crc, const unsigned char* bytes, std::size_t length,
                            std::uint32_t polynomial) {
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1u) ? polynomial : 0u);
  }
  return crc;
}

// Update and Polynomial must belong together, because the bitwise result for Polynomial is what
// Update is checked against.
template <void (*Update)(std::uint32_t&, const void*, std::size_t), std::uint32_t Polynomial>
void tableDriven(benchmark::State& state) {
  const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
  const std::uint32_t expected = bitwiseUpdate(0xFFFFFFFFu, bytes.data(), bytes.size(), Polynomial);
  std::uint32_t crc = 0;
  for (auto _ : state) {
    // The register restarts in each iteration; otherwise it would chain over repeated buffers and
    // no longer match expected, which covers one pass.
    crc = 0xFFFFFFFFu;
    Update(crc, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc);
  }
  if (crc != expected) state.SkipWithError("register differs from the bitwise definition");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void bitwiseReference(benchmark::State& state) {
  const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::uint32_t crc = bitwiseUpdate(0xFFFFFFFFu, bytes.data(), bytes.size(), 0xEDB88320u);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The small buffer shows the cost per call, the 1 MiB one the sustained rate.
BENCHMARK(tableDriven<kv::crc32Update, 0xEDB88320u>)->Name("Crc32")->Arg(64)->Arg(1 << 20);
BENCHMARK(tableDriven<kv::crc32cUpdate, 0x82F63B78u>)->Name("Crc32c")->Arg(64)->Arg(1 << 20);
BENCHMARK(bitwiseReference)->Name("Crc32Bitwise")->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
