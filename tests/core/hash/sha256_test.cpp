// SHA-256 against FIPS 180-4 vectors, padding at the block boundaries, pieces and files.
#include "core/hash/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

#include "core/hash/internal/sha256_blocks.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

TEST(Sha256, MatchesFipsVectors) {
  EXPECT_EQ(sha256Hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(std::string_view()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This message is 56 bytes long, so its padding already spills into a second block.
  EXPECT_EQ(sha256Hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// 55 bytes leave room for the 0x80 byte and the length in one block; 56 to 63 do not, and 64
// fill the first block completely, so the padding needs a second one.
TEST(Sha256, PadsAtTheBlockBoundaries) {
  struct Case {
    std::size_t length;
    const char* digest;
  };
  // The padding takes at least 9 bytes, and 55 + 9 fills one block of 64 exactly. Lengths 119 and
  // 120 repeat that edge one block later, as 64 + 55 and 64 + 56.
  const Case cases[] = {
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(sha256Hex(std::string(c.length, 'a')), c.digest);
  }
}

TEST(Sha256, FeedingInPiecesEqualsOneCall) {
  Sha256 abc;
  abc.update("a", 1);
  abc.update("b", 1);
  abc.update("c", 1);
  EXPECT_EQ(abc.finishHex(), sha256Hex(std::string_view("abc")));

  // A million 'a' in uneven pieces that cross block boundaries in every phase.
  Sha256 million;
  const std::string piece(997, 'a');
  std::size_t fed = 0;
  // The steps run 1, 8, 15 and so on up to 155, then wrap to 12, so pieces both shorter and longer
  // than a 64-byte block occur at shifting offsets.
  for (std::size_t step = 1; fed < 1000000; step = step % 150 + 7) {
    // The last term trims the final piece so that exactly 1000000 bytes are fed.
    const std::size_t n = std::min({step, piece.size(), 1000000 - fed});
    million.update(piece.data(), n);
    fed += n;
  }
  // The message length is part of the padding, so a wrong count would also change the digest.
  EXPECT_EQ(million.totalBytes, 1000000u);
  EXPECT_EQ(million.finishHex(),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, ProcessorRoundsGiveThePortableBits) {
  // The skip must come before the call below, since running these instructions on a processor
  // without them would fault.
  if (!internal::cpuHasShaExtensions()) GTEST_SKIP() << "no SHA extensions on this processor";
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(20261216);
  // Counts above 1 check that the state carries over from block to block within one call.
  for (std::size_t blocks : {1u, 2u, 7u, 64u}) {
    SCOPED_TRACE(blocks);
    std::vector<std::uint8_t> data(blocks * 64);
    for (auto& b : data)
      b = static_cast<std::uint8_t>(random());
    // Both versions start from the same random state, not the standard initial one, so a mix-up in
    // how the state words are loaded or stored shows.
    std::uint32_t fast[8], portable[8];
    for (int i = 0; i < 8; ++i)
      fast[i] = portable[i] = static_cast<std::uint32_t>(random());
    internal::sha256CompressShaExtensions(fast, data.data(), blocks);
    internal::sha256CompressPortable(portable, data.data(), blocks);
    EXPECT_TRUE(std::equal(fast, fast + 8, portable));
  }
}

TEST(Sha256FileHex, HashesFilesAcrossChunksAndRefusesWhatCannotBeRead) {
  test::TempDir dir;
  // Two pieces of 64 KiB and 5 bytes more, so the end of the file falls on neither a 64 KiB nor a
  // 64-byte boundary.
  std::string content(2 * 65536 + 5, '\0');
  std::mt19937 random(7);
  for (char& c : content)
    c = static_cast<char>(random());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is hashed.
  std::ofstream(dir / "big.bin", std::ios::binary) << content;
  std::ofstream(dir / "empty.bin", std::ios::binary);

  EXPECT_EQ(sha256FileHex(dir / "big.bin"), sha256Hex(content));
  // An empty file has a digest, while a missing file or a folder gives nullopt.
  EXPECT_EQ(sha256FileHex(dir / "empty.bin"), sha256Hex(std::string_view()));
  EXPECT_EQ(sha256FileHex(dir / "missing.bin"), std::nullopt);
  EXPECT_EQ(sha256FileHex(dir.path()), std::nullopt);  // a folder cannot be read

  std::filesystem::create_symlink(dir / "big.bin", dir / "link.bin");
  EXPECT_EQ(sha256FileHex(dir / "link.bin"), sha256Hex(content));
  // With kNo the link itself is refused even though its target is readable. The next check shows
  // that a regular file is still hashed in that mode.
  EXPECT_EQ(sha256FileHex(dir / "link.bin", platform::FollowLinks::kNo), std::nullopt);
  EXPECT_EQ(sha256FileHex(dir / "big.bin", platform::FollowLinks::kNo), sha256Hex(content));
}

}  // namespace
}  // namespace kv
