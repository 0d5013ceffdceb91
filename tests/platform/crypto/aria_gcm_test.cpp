// ARIA-256 and ARIA-256-GCM against the published example and against OpenSSL, the two
// GHASH multiplies against each other, and the refusals of the cipher call.
#include "platform/crypto/aria_gcm.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "platform/crypto/aria256.h"
#include "platform/crypto/gcm_multiply.h"

namespace kv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 8 bits of each draw. The callers seed the generator with constants, so a failing
// input comes back on the next run.
Bytes randomBytes(std::mt19937_64& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

// OpenSSL's seal of the same input: ciphertext followed by the 16-byte tag.
Bytes opensslSeal(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& nonce,
                  const Bytes& associated, const Bytes& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  Bytes out(plain.size() + 16);
  int n = 0;
  // The cipher is set first without key or nonce, because the nonce length has to be known before
  // the nonce is given.
  EXPECT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr), 1);
  EXPECT_EQ(EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nonce.data()), 1);
  // A null output pointer tells OpenSSL that the bytes are associated data: authenticated but not
  // part of the ciphertext.
  if (!associated.empty()) {
    EXPECT_EQ(EVP_EncryptUpdate(context, nullptr, &n, associated.data(),
                                static_cast<int>(associated.size())),
              1);
  }
  int total = 0;
  if (!plain.empty()) {
    EXPECT_EQ(
        EVP_EncryptUpdate(context, out.data(), &n, plain.data(), static_cast<int>(plain.size())),
        1);
    total = n;
  }
  EXPECT_EQ(EVP_EncryptFinal_ex(context, out.data() + total, &n), 1);
  // The tag exists only once the final call is done; it goes right behind the ciphertext, in the
  // 16 bytes reserved above.
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size()), 1);
  EVP_CIPHER_CTX_free(context);
  return out;
}

TEST(Aria256, EnciphersThePublishedExample) {
  // The key is the bytes 00 to 1f and the block 00, 11, 22 up to ff, as 15 * 0x11 = 0xff.
  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<std::uint8_t>(i);
  std::uint8_t block[16];
  for (int i = 0; i < 16; ++i)
    block[i] = static_cast<std::uint8_t>(i * 0x11);
  Aria256KeySchedule schedule;
  aria256ExpandKey(std::span<const std::uint8_t, 32>(key), schedule);
  std::uint8_t out[16];
  aria256EncryptBlock(schedule, block, out);
  const std::uint8_t expected[16] = {0xf9, 0x2b, 0xd7, 0xc7, 0x9f, 0xb7, 0x2e, 0x2f,
                                     0x2b, 0x8f, 0x80, 0xc1, 0x97, 0x2d, 0x24, 0xfc};
  EXPECT_EQ(Bytes(out, out + 16), Bytes(expected, expected + 16));
  EXPECT_TRUE(ariaGcmSelfTestPassed());
}

TEST(AriaGcm, MatchesOpensslOnRandomInputsAndOpensItsOwnSeals) {
  std::mt19937_64 random(20261216);
  std::vector<std::size_t> lengths;
  // Lengths 0 to 48 cover the empty input and each possible size of the last block, up to three
  // full blocks of 16 bytes.
  for (std::size_t n = 0; n <= 48; ++n)
    lengths.push_back(n);
  // The remainder gives lengths from 0 to 5000; the upper end is added by hand below, since the
  // draws may miss it.
  for (int i = 0; i < 60; ++i)
    lengths.push_back(random() % 5001);
  lengths.push_back(5000);
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const Bytes key = randomBytes(random, 32);
    const Bytes nonce = randomBytes(random, 12);
    // Between 0 and 69 bytes, so the associated data may be empty or end inside a block.
    const Bytes associated = randomBytes(random, random() % 70);
    const Bytes plain = randomBytes(random, length);
    Bytes cipher(length);
    Bytes tag(16);
    // With true the call seals and writes the tag; with false, below, it takes the tag as input
    // and checks it.
    ASSERT_TRUE(ariaGcm(key, nonce, associated, plain, cipher, tag, true));
    Bytes sealed = cipher;
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    ASSERT_EQ(sealed, opensslSeal(EVP_aria_256_gcm(), key, nonce, associated, plain));
    // Filled with 0xAA so that output the call never wrote does not look like the plaintext.
    Bytes opened(length, 0xAA);
    ASSERT_TRUE(ariaGcm(key, nonce, associated, cipher, opened, tag, false));
    EXPECT_EQ(opened, plain);
  }
}

// Inputs from 1 MiB on are ciphered in slices on several threads: each slice must continue the
// counter where the one before it ended, the last one ending mid-block, in place as well.
TEST(AriaGcm, MatchesOpensslOnInputsCipheredInSlices) {
  std::mt19937_64 random(20261220);
  // 1 MiB is exactly 65536 blocks and sits right on the threshold; the second length is 196608
  // blocks and 5 bytes.
  for (const std::size_t length : {std::size_t{1} << 20, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(length);
    const Bytes key = randomBytes(random, 32);
    const Bytes nonce = randomBytes(random, 12);
    const Bytes associated = randomBytes(random, 24);
    const Bytes plain = randomBytes(random, length);
    Bytes inPlace = plain;
    Bytes tag(16);
    // The same vector is input and output, so no byte may be overwritten before it has been read,
    // on any of the threads.
    ASSERT_TRUE(ariaGcm(key, nonce, associated, inPlace, inPlace, tag, true));
    Bytes sealed = inPlace;
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    ASSERT_EQ(sealed, opensslSeal(EVP_aria_256_gcm(), key, nonce, associated, plain));
    ASSERT_TRUE(ariaGcm(key, nonce, associated, inPlace, inPlace, tag, false));
    EXPECT_EQ(inPlace, plain);
  }
}

TEST(AriaGcm, RefusesBadSizesAndForgedInputWithoutWritingOutput) {
  const Bytes key(32, 7);
  const Bytes nonce(12, 9);
  const Bytes associated = {1, 2, 3};
  const Bytes plain(40, 0x55);
  Bytes cipher(40);
  Bytes tag(16);
  // A genuine seal comes first, so that each case below differs from a valid call in one thing
  // only.
  ASSERT_TRUE(ariaGcm(key, nonce, associated, plain, cipher, tag, true));

  Bytes out(40, 0xEE);
  const Bytes untouched = out;
  struct Case {
    const char* name;
    Bytes key, nonce, associated, input, tag;
    std::size_t outputSize;
  };
  // Single flipped bits: byte 17 lies in the second block, and byte 15 is the last of the tag, so
  // a comparison that stops early would miss it.
  Bytes flippedCipher = cipher;
  flippedCipher[17] ^= 0x04;
  Bytes flippedTag = tag;
  flippedTag[15] ^= 0x80;
  Bytes flippedAssociated = associated;
  flippedAssociated[0] ^= 1;
  // The first five rows are wrong in size, the output being 39 bytes for 40 of input. The other
  // four have correct sizes and can only fail on the tag.
  const std::vector<Case> cases = {
      {"short key", Bytes(31, 7), nonce, associated, cipher, tag, 40},
      {"short nonce", key, Bytes(11, 9), associated, cipher, tag, 40},
      {"long nonce", key, Bytes(16, 9), associated, cipher, tag, 40},
      {"short tag", key, nonce, associated, cipher, Bytes(tag.begin(), tag.begin() + 15), 40},
      {"output size", key, nonce, associated, cipher, tag, 39},
      {"ciphertext bit", key, nonce, associated, flippedCipher, tag, 40},
      {"tag bit", key, nonce, associated, cipher, flippedTag, 40},
      {"associated bit", key, nonce, flippedAssociated, cipher, tag, 40},
      {"other key", Bytes(32, 8), nonce, associated, cipher, tag, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes output(c.outputSize, 0xEE);
    // The case is const, but the call takes a tag it can write to, as sealing does, so it gets a
    // copy.
    Bytes caseTag = c.tag;
    EXPECT_FALSE(ariaGcm(c.key, c.nonce, c.associated, c.input, output, caseTag, false));
    // The filling must still be there: a forged message may not leave even part of its plaintext
    // in the caller's buffer.
    EXPECT_EQ(output, Bytes(c.outputSize, 0xEE));
  }
  EXPECT_EQ(out, untouched);
}

TEST(GcmMultiply, PortableAndCarryLessAgreeAndOneIsNeutral) {
  std::mt19937_64 random(5);
  // GCM counts bits from the top, so the element one is the highest bit of the first word, not the
  // lowest bit of the last.
  const GcmBlock one{0x8000000000000000ull, 0};
  for (int i = 0; i < 2000; ++i) {
    const GcmBlock x{random(), random()};
    const GcmBlock y{random(), random()};
    ASSERT_EQ(gcmMultiply(x, one), x);
    ASSERT_EQ(gcmMultiply(x, y), gcmMultiply(y, x));
    // Where the processor lacks the carry-less multiply, only the portable one is checked, by the
    // two rules above.
    if (gcmClmulAvailable()) {
      ASSERT_EQ(gcmMultiplyClmul(x, y), gcmMultiply(x, y));
    }
  }
}

}  // namespace
}  // namespace kv::platform
