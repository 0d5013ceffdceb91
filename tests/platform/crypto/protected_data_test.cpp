// Data protected for the user: the sealed layout, what opens and what does not, and the
// per-user key's file, folder and refusals.
#include "platform/protect/protected_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sealing and opening must be given the same use string: a seal made under this one does not open
// under another, even with the right key.
constexpr std::string_view kUse = "Kalvenor test data";

// Fills the key with consecutive values from first, wrapping past 255 to 0. keyOf(1) starts 1, 2,
// 3 and keyOf(2) starts 2, 3, 4, so the two differ in every byte.
std::array<std::uint8_t, kUserKeyBytes> keyOf(std::uint8_t first) {
  std::array<std::uint8_t, kUserKeyBytes> key = {};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Uses lstat so that a link is judged by itself and not by its target. The mask drops the file
// type and keeps only the nine permission bits. If lstat fails, the test fails with the path and
// the zeroed info gives 0.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(ProtectedData, SealsBehindMagicNonceAndTagAndOpensOnlyWithTheSameKeyAndUse) {
  const auto key = keyOf(1);
  const Bytes plain = bytesOf("KVRP-1\nsome plain record");
  Bytes sealed;
  ASSERT_TRUE(sealWithKey(key, kUse, plain, sealed));
  // The sealed size is exactly header plus plain text, with no padding: these 24 bytes become 60.
  // Eight header bytes are the magic, which leaves 28 for the nonce and the tag.
  ASSERT_EQ(sealed.size(), kProtectedHeaderBytes + plain.size());
  EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 8), "KVPROT01");
  EXPECT_EQ(kProtectedHeaderBytes, 36u);

  Bytes opened;
  ASSERT_TRUE(openWithKey(key, kUse, sealed, opened));
  EXPECT_EQ(opened, plain);

  // Each seal has a fresh nonce.
  Bytes again;
  ASSERT_TRUE(sealWithKey(key, kUse, plain, again));
  EXPECT_NE(again, sealed);

  // Every refused open below shares this prefilled output, so the single comparison at the end
  // shows that none of them wrote to it.
  const Bytes untouched = bytesOf("left alone");
  Bytes out = untouched;
  EXPECT_FALSE(openWithKey(keyOf(2), kUse, sealed, out));
  EXPECT_FALSE(openWithKey(key, "Kalvenor other data", sealed, out));
  EXPECT_FALSE(openWithKey(key, kUse, Bytes(sealed.begin(), sealed.end() - 1), out));
  // 35 bytes is one short of a whole header. Subtracting the header size from such a length would
  // wrap around in unsigned arithmetic, so the length has to be checked first.
  EXPECT_FALSE(openWithKey(key, kUse, Bytes(sealed.begin(), sealed.begin() + 35), out));
  Bytes longer = sealed;
  longer.push_back(0);
  EXPECT_FALSE(openWithKey(key, kUse, longer, out));
  // Flips the lowest bit of one byte at a time over all 60 positions, so a change in the magic,
  // nonce, tag or encrypted text must each be refused.
  for (std::size_t at = 0; at < sealed.size(); ++at) {
    Bytes changed = sealed;
    changed[at] ^= 0x01;
    EXPECT_FALSE(openWithKey(key, kUse, changed, out)) << "byte " << at;
  }
  EXPECT_EQ(out, untouched);
}

// The members are initialised in the order they are declared, so home has to stay first: the
// variable and both paths are built from it. Nothing here creates the folders below home, which
// leaves that to the first seal.
class UserKeyFolder : public ::testing::Test {
 protected:
  test::TempDir home;
  test::ScopedVariable dataHome{"XDG_DATA_HOME", (home.path() / "share").c_str()};
  std::filesystem::path keyFolder = home.path() / "share" / "kalvenor" / "keys";
  std::filesystem::path keyFile = keyFolder / "protect.key";
};

TEST_F(UserKeyFolder, TheFirstSealMakesA32ByteOwnerOnlyKeyThatLaterSealsReuse) {
  EXPECT_EQ(userKeyPath(), keyFile);
  Bytes plain;
  // Without a key nothing can have been sealed, and opening makes none.
  EXPECT_FALSE(unprotectForUser(kUse, bytesOf("anything at all, long enough to be a seal"), plain));
  EXPECT_FALSE(std::filesystem::exists(keyFolder));

  Bytes sealed;
  std::string reason;
  ASSERT_TRUE(protectForUser(kUse, bytesOf("first"), sealed, &reason)) << reason;
  EXPECT_EQ(modeOf(keyFolder), 0700u);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  const std::string key = test::readFileBytes(keyFile);
  EXPECT_EQ(key.size(), 32u);
  // Only the key is left in its folder: the staged file was moved into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keyFolder), {}), 1);

  Bytes second;
  ASSERT_TRUE(protectForUser(kUse, bytesOf("second"), second));
  EXPECT_EQ(test::readFileBytes(keyFile), key);
  // The first seal still opens after a second one was made, which it could not do had the second
  // seal replaced the key.
  ASSERT_TRUE(unprotectForUser(kUse, sealed, plain));
  EXPECT_EQ(plain, bytesOf("first"));
}

TEST_F(UserKeyFolder, RefusesAKeyOthersCouldReadOrChangeAndNeverReplacesIt) {
  Bytes sealed;
  ASSERT_TRUE(protectForUser(kUse, bytesOf("plain"), sealed));
  const std::string key = test::readFileBytes(keyFile);
  // This copy has the right bytes and the right mode, so the link case below can be refused only
  // because the key is a link.
  const std::filesystem::path elsewhere = home.path() / "elsewhere.key";
  test::writeFileBytes(elsewhere, key);
  ::chmod(elsewhere.c_str(), 0600);

  // Each case spoils one property of an otherwise good key or folder, and the loop puts it back
  // before the next case runs.
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"folder open to the group", [&] { ::chmod(keyFolder.c_str(), 0750); }},
      {"key readable by others", [&] { ::chmod(keyFile.c_str(), 0644); }},
      {"key one byte short", [&] { std::filesystem::resize_file(keyFile, 31); }},
      {"key a link",
       [&] {
         // The key has to go first, since create_symlink throws when the name already exists.
         std::filesystem::remove(keyFile);
         std::filesystem::create_symlink(elsewhere, keyFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    Bytes out;
    std::string reason;
    EXPECT_FALSE(protectForUser(kUse, bytesOf("plain"), out, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(unprotectForUser(kUse, sealed, out));
    // Put the key back as it was for the next case.
    ::chmod(keyFolder.c_str(), 0700);
    // Removing takes away the link itself and not its target. Without this step the write below
    // would go through the link into the other file and leave the link in place.
    std::filesystem::remove(keyFile);
    test::writeFileBytes(keyFile, key);
    ::chmod(keyFile.c_str(), 0600);
    // Opening the earlier seal again shows that the good state is back, so the next refusal comes
    // from its own spoiling. A failure here ends the test, as later cases would prove nothing.
    ASSERT_TRUE(unprotectForUser(kUse, sealed, out));
  }
}

// By convention the data folder falls back to one under HOME when XDG_DATA_HOME is absent, so both
// variables are taken away. The path is then empty and sealing fails with this exact reason.
TEST(UserKey, WithoutADataFolderNothingIsSealed) {
  const test::ScopedVariable noData("XDG_DATA_HOME", nullptr);
  const test::ScopedVariable noHome("HOME", nullptr);
  EXPECT_TRUE(userKeyPath().empty());
  Bytes sealed;
  std::string reason;
  EXPECT_FALSE(protectForUser(kUse, bytesOf("plain"), sealed, &reason));
  EXPECT_EQ(reason, "no user data folder");
}

}  // namespace
}  // namespace kv::platform
