/*
 * Sends byte bodies through encodeSolarEnvelope and decodeSolarEnvelope and checks that damaged
 * envelopes are refused. The envelope is read here as three 8-byte words, a tag, the body length
 * and a flag that is 1 for a compressed body, followed by the body. Decoding works in place: after
 * a success the same vector holds the body, so it is compared directly with the input.
 */
#include "compute/solar/solar_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec/little_endian.h"

namespace kv {
namespace {

std::uint64_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return loadU64Le(reinterpret_cast<const std::byte*>(bytes.data() + offset));
}

// The sizes sit on both sides of the threshold: 1024 equal bytes are stored although they would
// compress well, and 1025 are compressed.
TEST(SolarEnvelope, SmallBodiesAreStoredAndCompressibleLargeOnesCompressed) {
  const std::vector<std::uint8_t> small(1024, 'a');
  std::vector<std::uint8_t> envelope = encodeSolarEnvelope(small);
  EXPECT_EQ(std::string(envelope.begin(), envelope.begin() + 8), "10PIZLOS");
  EXPECT_EQ(wordAt(envelope, 8), 1024u);
  EXPECT_EQ(wordAt(envelope, 16), 0u);
  EXPECT_EQ(envelope.size(), 24u + 1024u);
  ASSERT_TRUE(decodeSolarEnvelope(envelope));
  EXPECT_EQ(envelope, small);

  const std::vector<std::uint8_t> large(1025, 'a');
  envelope = encodeSolarEnvelope(large);
  EXPECT_EQ(wordAt(envelope, 16), 1u);
  EXPECT_LT(envelope.size(), 200u);
  ASSERT_TRUE(decodeSolarEnvelope(envelope));
  EXPECT_EQ(envelope, large);
}

TEST(SolarEnvelope, IncompressibleBodiesAreStored) {
  std::vector<std::uint8_t> noise(4096);
  std::uint32_t state = 12345;
  for (auto& byte : noise) {
    // A fixed seed gives the same bytes on each run. The top byte is used because the low bits of
    // a generator modulo 2^32 repeat after short periods, which a compressor could exploit.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  std::vector<std::uint8_t> envelope = encodeSolarEnvelope(noise);
  EXPECT_EQ(wordAt(envelope, 16), 0u);
  ASSERT_TRUE(decodeSolarEnvelope(envelope));
  EXPECT_EQ(envelope, noise);
}

TEST(SolarEnvelope, MalformedEnvelopesAreRefused) {
  const std::vector<std::uint8_t> good = encodeSolarEnvelope(std::vector<std::uint8_t>(2000, 'z'));
  // Each call patches a fresh copy of the good envelope, so a case carries one fault only.
  const auto withWord = [&](std::size_t offset, std::uint64_t value) {
    std::vector<std::uint8_t> bytes = good;
    storeU64Le(reinterpret_cast<std::byte*>(bytes.data() + offset), value);
    return bytes;
  };
  std::vector<std::vector<std::uint8_t>> cases = {
      std::vector<std::uint8_t>(good.begin(), good.begin() + 23),  // shorter than the header
      withWord(8, 268'435'473),                                    // declared length too large
      withWord(8, 1999),                                           // inflates to another size
      withWord(16, 2),                                             // unknown flag
      std::vector<std::uint8_t>(good.begin(), good.end() - 1),     // truncated stream
  };
  std::vector<std::uint8_t> badTag = good;
  badTag[0] = '2';
  cases.push_back(badTag);
  // Ten bytes are below the threshold, so this envelope is stored, not compressed.
  std::vector<std::uint8_t> stored = encodeSolarEnvelope(std::vector<std::uint8_t>(10, 'q'));
  stored.push_back(0);  // a stored body must fill the envelope exactly
  cases.push_back(stored);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(decodeSolarEnvelope(cases[i])) << "case " << i;
}

}  // namespace
}  // namespace kv
