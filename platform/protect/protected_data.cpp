/*
 * Builds and opens sealed blobs in memory. protectForUser and unprotectForUser fetch the per-user
 * key and pass it to sealWithKey and openWithKey, which do the cipher work on whatever key they
 * are given. Both directions assemble the result in a local vector and move it out only after the
 * cipher has succeeded, so a failure leaves the output argument as it was.
 */
#include "platform/protect/protected_data.h"

#include <string.h>

#include <algorithm>

#include "platform/crypto/aria_gcm.h"
#include "platform/random.h"

namespace kv::platform {
namespace {

// The magic starts at 0, the nonce at 8, the tag at 20 and the ciphertext at 36; the assertion
// ties these offsets to the header size that openWithKey takes as its minimum.
constexpr std::size_t kNonceOffset = kProtectedMagic.size();
constexpr std::size_t kTagOffset = kNonceOffset + kGcmNonceBytes;
static_assert(kTagOffset + kGcmTagBytes == kProtectedHeaderBytes);

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool sealWithKey(std::span<const std::uint8_t, kUserKeyBytes> key, std::string_view associated,
                 std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& sealed) {
  if (!ariaGcmSelfTestPassed() || plain.size() > kGcmMaxInputBytes) return false;
  std::vector<std::uint8_t> blob(kProtectedHeaderBytes + plain.size());
  std::copy(kProtectedMagic.begin(), kProtectedMagic.end(), blob.begin());
  // Each seal draws a fresh nonce, because GCM loses its protection when a nonce repeats under one
  // key.
  const std::span<std::uint8_t> nonce(blob.data() + kNonceOffset, kGcmNonceBytes);
  if (!fillRandomBytes(std::as_writable_bytes(nonce))) return false;
  if (!ariaGcm(key, nonce, bytesOf(associated), plain,
               std::span(blob.data() + kProtectedHeaderBytes, plain.size()),
               std::span(blob.data() + kTagOffset, kGcmTagBytes), true))
    return false;
  sealed = std::move(blob);
  return true;
}

bool openWithKey(std::span<const std::uint8_t, kUserKeyBytes> key, std::string_view associated,
                 std::span<const std::uint8_t> sealed, std::vector<std::uint8_t>& plain) {
  // An empty plaintext seals to exactly 36 bytes, so that size is accepted and opens to an empty
  // vector. The size test comes first because the comparison reads 8 bytes of sealed.
  if (sealed.size() < kProtectedHeaderBytes ||
      !std::equal(kProtectedMagic.begin(), kProtectedMagic.end(), sealed.begin()) ||
      !ariaGcmSelfTestPassed())
    return false;
  std::vector<std::uint8_t> opened(sealed.size() - kProtectedHeaderBytes);
  // The cipher reads the tag through a writable span but never writes it.
  std::uint8_t tag[kGcmTagBytes];
  memcpy(tag, sealed.data() + kTagOffset, sizeof(tag));
  if (!ariaGcm(key, sealed.subspan(kNonceOffset, kGcmNonceBytes), bytesOf(associated),
               sealed.subspan(kProtectedHeaderBytes), opened, tag, false))
    return false;
  plain = std::move(opened);
  return true;
}

bool protectForUser(std::string_view associated, std::span<const std::uint8_t> plain,
                    std::vector<std::uint8_t>& sealed, std::string* reason) {
  UserKey key;
  if (!loadUserKey(key, true, reason)) return false;
  if (sealWithKey(key.bytes, associated, plain, sealed)) return true;
  if (reason) *reason = "cannot seal the data";
  return false;
}

bool unprotectForUser(std::string_view associated, std::span<const std::uint8_t> sealed,
                      std::vector<std::uint8_t>& plain) {
  UserKey key;
  // No reason is reported: a missing key and a changed blob both come back as false.
  return loadUserKey(key, false) && openWithKey(key.bytes, associated, sealed, plain);
}

}  // namespace kv::platform
