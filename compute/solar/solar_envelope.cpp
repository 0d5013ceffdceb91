/*
 * Puts a record body behind a 24-byte header and takes it out again. The encoder chooses flag 0
 * (stored) or flag 1 (zlib); the decoder accepts just those two and checks the declared length for
 * both, so a change of layout must be made on both sides. Decoding leaves the body in the caller's
 * vector.
 */
#include "compute/solar/solar_envelope.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/codec/little_endian.h"

namespace kv {
namespace {

constexpr char kEnvelopeTag[8] = {'1', '0', 'P', 'I', 'Z', 'L', 'O', 'S'};
// Compression must save more than this to be worth the inflate on every read.
constexpr std::size_t kCompressionSaving = 32;

std::vector<std::uint8_t> withHeader(std::uint64_t bodyLength, std::uint64_t flag,
                                     std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out(kSolarEnvelopeHeaderBytes + payload.size());
  std::memcpy(out.data(), kEnvelopeTag, sizeof(kEnvelopeTag));
  auto* header = reinterpret_cast<std::byte*>(out.data());
  storeU64Le(header + 8, bodyLength);
  storeU64Le(header + 16, flag);
  std::copy(payload.begin(), payload.end(), out.begin() + kSolarEnvelopeHeaderBytes);
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodeSolarEnvelope(std::span<const std::uint8_t> body) {
  if (body.size() > kSolarEnvelopeStoreLimit) {
    uLongf compressedSize = compressBound(body.size());
    std::vector<std::uint8_t> compressed(compressedSize);
    // A body of 2,000 bytes is compressed at 1,967 bytes but stored at 1,968, since 1,968 + 32 is
    // not below 2,000. A zlib error also falls through to the stored form.
    if (compress2(compressed.data(), &compressedSize, body.data(), body.size(), 1) == Z_OK &&
        compressedSize + kCompressionSaving < body.size()) {
      return withHeader(body.size(), 1, std::span(compressed.data(), compressedSize));
    }
  }
  return withHeader(body.size(), 0, body);
}

bool decodeSolarEnvelope(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kSolarEnvelopeHeaderBytes ||
      std::memcmp(bytes.data(), kEnvelopeTag, sizeof(kEnvelopeTag)) != 0)
    return false;
  const auto* header = reinterpret_cast<const std::byte*>(bytes.data());
  const std::uint64_t length = loadU64Le(header + 8);
  const std::uint64_t flag = loadU64Le(header + 16);
  if (length > kSolarEnvelopeMaxBodyBytes) return false;
  if (flag == 0) {
    // The subtraction cannot wrap, because input shorter than the header was turned away above.
    if (bytes.size() - kSolarEnvelopeHeaderBytes != length) return false;
    bytes.erase(bytes.begin(), bytes.begin() + kSolarEnvelopeHeaderBytes);
    return true;
  }
  if (flag != 1) return false;
  // The length limit checked above bounds this allocation and fits a 32-bit uLongf.
  std::vector<std::uint8_t> body(length);
  uLongf produced = static_cast<uLongf>(length);
  if (uncompress(body.data(), &produced, bytes.data() + kSolarEnvelopeHeaderBytes,
                 bytes.size() - kSolarEnvelopeHeaderBytes) != Z_OK ||
      produced != length)
    return false;
  bytes = std::move(body);
  return true;
}

}  // namespace kv
