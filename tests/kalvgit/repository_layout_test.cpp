// Branch names, tracked extensions, portable paths, optional hex and nonces.
#include "kalvgit/repository_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hash/hex.h"
#include "kalvgit/nonce.h"
#include "kalvgit/optional_hex.h"

namespace kv::kalvgit {
namespace {

TEST(RepositoryLayout, ValidatesBranchNames) {
  for (const std::string& name :
       std::vector<std::string>{"main", "feature_2", "v-1", std::string(80, 'b')}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isValidBranchName(name));
  }
  // A branch name becomes a file name in the branches folder, so a slash or a name made of dots
  // could lead to another path. Letters outside ASCII and spaces are refused as well.
  for (const std::string& name : std::vector<std::string>{
           "", "a/b", "a.b", ".", "..", "caf\xC3\xA9", std::string(81, 'b'), "a b"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isValidBranchName(name));
  }
}

TEST(RepositoryLayout, TracksTheTenExtensionsWithoutCase) {
  // Case is ignored, and a backslash counts as a folder separator, so "dir\\x.dwg" is judged by
  // its last part.
  for (const char* name : {"A.DWG", "plan.KvBin", "x.dxf", "m.3dm", "p.ctb", "p.stb", "s.kvplot",
                           "t.dwt", "l.lin", "h.pat", "dir\\x.dwg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isTrackedProjectFile(name));
  }
  // Only the last extension counts, so "plan.dwg.bak" is not a drawing, and ".dwg" is a name
  // without an extension.
  for (const char* name : {"plan.dwg.bak", "notes.txt", "noextension", ".dwg", "a.pdf", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isTrackedProjectFile(name));
  }
}

TEST(RepositoryLayout, BuildsPortablePathsAndStorePaths) {
  EXPECT_EQ(portablePath("a\\b/c.dwg"), "a/b/c.dwg");
  const std::string digest = "ab" + std::string(62, '0');
  // The first two digits of the digest name the subfolder, and the file keeps the full digest as
  // its name.
  EXPECT_EQ(blobPath("/p", digest), std::filesystem::path("/p/.kalvgit/objects/ab/" + digest));
  EXPECT_EQ(branchPath("/p", "main"), std::filesystem::path("/p/.kalvgit/branches/main"));
}

TEST(OptionalHex, UsesADashForEmptyText) {
  EXPECT_EQ(encodeOptionalHex(""), "-");
  EXPECT_EQ(encodeOptionalHex("ab"), "6162");
  // Empty text is a valid result here, distinct from nullopt, which means the input was not valid:
  // "6" is half a byte and "--" is not hex.
  EXPECT_EQ(decodeOptionalHex("-"), std::string());
  EXPECT_EQ(decodeOptionalHex(""), std::string());
  EXPECT_EQ(decodeOptionalHex("6162"), "ab");
  EXPECT_EQ(decodeOptionalHex("6"), std::nullopt);
  EXPECT_EQ(decodeOptionalHex("--"), std::nullopt);
}

TEST(Nonce, IsAFreshDigest) {
  const std::string first = makeNonce();
  const std::string second = makeNonce();
  EXPECT_TRUE(isSha256Hex(first));
  EXPECT_TRUE(isSha256Hex(second));
  EXPECT_NE(first, second);
  // The bound also checks the unit, since a clock counting seconds would give a number about a
  // thousand times smaller.
  EXPECT_GT(currentTimeMillis(), 1600000000000);
}

}  // namespace
}  // namespace kv::kalvgit
