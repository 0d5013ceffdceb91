// Sealing and opening blobs of 1 MiB and 64 MiB: our ARIA-256-GCM alone, the whole sealed
// store (cipher plus column database), and OpenSSL's ARIA-256-GCM and AES-256-GCM.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"
#include "platform/crypto/aria_gcm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Times sealing and opening at two sizes along three paths: the in-house cipher, OpenSSL's ciphers
// and the whole sealed store. All inputs come from fixed seeds and are made before the timed
// loops, so runs are repeatable and the generator costs nothing in the results. The cipher
// benchmarks are thin wrappers around two helpers that take the direction as a flag, and both
// helpers share one key, nonce and associated data. The in-house cipher and the store's read path
// compare their last output with the expected bytes once the loop has ended.
Bytes seeded(std::size_t count, unsigned seed) {
  std::mt19937_64 random(seed);
  Bytes bytes(count);
  // Each byte is the low eight bits of a fresh 64-bit draw, so the same seed and count give the
  // same bytes in every run.
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// 32 bytes make a 256-bit key and 12 bytes the usual GCM nonce. Each buffer has a seed of its own,
// so none is a prefix of another.
const Bytes kKey = seeded(32, 1);
const Bytes kNonce = seeded(12, 2);
const Bytes kAssociated = seeded(24, 3);

void ourCipher(benchmark::State& state, bool encrypt) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes plain = seeded(size, 4);
  Bytes cipher(size);
  Bytes tag(16);
  // Sealed once before timing, whichever direction is measured: opening needs a matching
  // ciphertext and tag, and sealing needs a reference to compare with at the end.
  if (!kv::platform::ariaGcm(kKey, kNonce, kAssociated, plain, cipher, tag, true))
    state.SkipWithError("seal failed");
  // A separate output buffer leaves the reference ciphertext and the plaintext untouched by the
  // loop.
  Bytes out(size);
  for (auto _ : state) {
    const bool ok = encrypt
                        ? kv::platform::ariaGcm(kKey, kNonce, kAssociated, plain, out, tag, true)
                        : kv::platform::ariaGcm(kKey, kNonce, kAssociated, cipher, out, tag, false);
    if (!ok) state.SkipWithError("cipher failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Compared after the loop so that the check is not timed; it covers the output of the last
  // iteration.
  if (out != (encrypt ? cipher : plain)) state.SkipWithError("wrong result");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_AriaGcmSeal(benchmark::State& state) {
  ourCipher(state, true);
}
void BM_AriaGcmOpen(benchmark::State& state) {
  ourCipher(state, false);
}

void openssl(benchmark::State& state, const EVP_CIPHER* type, bool encrypt) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes input = seeded(size, 4);
  Bytes out(size + 16);
  Bytes tag(16, 0);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    if (encrypt) {
      // Initialisation takes two calls: the first selects the cipher, then the nonce length is
      // set, and the second supplies key and nonce. Repeating it lets one context serve every
      // iteration.
      EVP_EncryptInit_ex(context, type, nullptr, nullptr, nullptr);
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
      EVP_EncryptInit_ex(context, nullptr, nullptr, kKey.data(), kNonce.data());
      // A null output pointer marks these bytes as associated data, which is authenticated but
      // yields no ciphertext.
      EVP_EncryptUpdate(context, nullptr, &n, kAssociated.data(),
                        static_cast<int>(kAssociated.size()));
      EVP_EncryptUpdate(context, out.data(), &n, input.data(), static_cast<int>(size));
      // The update above left n equal to size, so this points just past the ciphertext. The tag
      // can be fetched only after this call.
      EVP_EncryptFinal_ex(context, out.data() + n, &n);
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    } else {
      // Deciphering costs the same whether the tag matches; the result is not used.
      EVP_DecryptInit_ex(context, type, nullptr, nullptr, nullptr);
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
      EVP_DecryptInit_ex(context, nullptr, nullptr, kKey.data(), kNonce.data());
      EVP_DecryptUpdate(context, nullptr, &n, kAssociated.data(),
                        static_cast<int>(kAssociated.size()));
      EVP_DecryptUpdate(context, out.data(), &n, input.data(), static_cast<int>(size));
      // The expected tag has to be set before the final call, which is where it is compared.
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
      benchmark::DoNotOptimize(EVP_DecryptFinal_ex(context, out.data() + n, &n));
    }
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_OpensslAriaGcmSeal(benchmark::State& state) {
  openssl(state, EVP_aria_256_gcm(), true);
}
void BM_OpensslAriaGcmOpen(benchmark::State& state) {
  openssl(state, EVP_aria_256_gcm(), false);
}
void BM_OpensslAesGcmSeal(benchmark::State& state) {
  openssl(state, EVP_aes_256_gcm(), true);
}
void BM_OpensslAesGcmOpen(benchmark::State& state) {
  openssl(state, EVP_aes_256_gcm(), false);
}

// The whole store: one new blob per iteration, then opening one blob repeatedly.
void BM_SealedStoreWrite(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes data = seeded(size, 5);
  const Bytes recordKey = {'b', 'e', 'n', 'c', 'h'};
  const std::filesystem::path folder = kv::WorkspaceSandbox::instance().path();
  std::uint64_t counter = 0;
  for (auto _ : state) {
    // The counter gives every iteration a path of its own, and the size keeps the 1 MiB and 64 MiB
    // runs apart.
    const std::filesystem::path path =
        folder / ("write-" + std::to_string(size) + "-" + std::to_string(counter++));
    if (!kv::SealedStore::write(path, recordKey, data)) state.SkipWithError("write failed");
    // Deletion is kept off the clock, and doing it each time stops the blobs from piling up on
    // disk.
    state.PauseTiming();
    for (const char* suffix : {"", ".journal", ".pending", ".lock"}) {
      // Copied afresh for each suffix because += extends the path in place, without adding a
      // separator. Removing a file that does not exist is not an error.
      std::filesystem::path file = path;
      file += suffix;
      std::filesystem::remove(file);
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_SealedStoreRead(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const Bytes data = seeded(size, 6);
  const Bytes recordKey = {'b', 'e', 'n', 'c', 'h'};
  const std::filesystem::path path =
      kv::WorkspaceSandbox::instance().path() / ("read-" + std::to_string(size));
  // Written before the loop, so only reads are timed.
  if (!kv::SealedStore::write(path, recordKey, data)) state.SkipWithError("write failed");
  Bytes out;
  for (auto _ : state) {
    if (!kv::SealedStore::read(path, recordKey, out)) state.SkipWithError("read failed");
  }
  if (out != data) state.SkipWithError("wrong result");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

constexpr std::int64_t kOneMiB = 1 << 20;
constexpr std::int64_t kSixtyFourMiB = 64 << 20;

// Expands after BENCHMARK(...) to register two runs of it; each size reaches the benchmark as
// state.range(0).
#define KV_SIZES ->Arg(kOneMiB)->Arg(kSixtyFourMiB)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_AriaGcmSeal) KV_SIZES;
BENCHMARK(BM_AriaGcmOpen) KV_SIZES;
BENCHMARK(BM_OpensslAriaGcmSeal) KV_SIZES;
BENCHMARK(BM_OpensslAriaGcmOpen) KV_SIZES;
BENCHMARK(BM_OpensslAesGcmSeal) KV_SIZES;
BENCHMARK(BM_OpensslAesGcmOpen) KV_SIZES;
BENCHMARK(BM_SealedStoreWrite) KV_SIZES;
BENCHMARK(BM_SealedStoreRead) KV_SIZES;

}  // namespace

BENCHMARK_MAIN();
