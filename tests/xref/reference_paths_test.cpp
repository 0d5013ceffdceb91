// Tests of the reference path forms, their keys and file identity.
#include "xref/reference_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Checks how reference paths become comparable strings: portable text, case-folded keys, a hash of
// the file name and the identity of a file on disk. The text forms work without the file, while an
// identity needs one that exists, so those tests write tiny files through this helper.
// FileIdentityKey joins both sides: key() gives the identity if there is one and the path key
// otherwise.
void touch(const std::filesystem::path& path) {
  std::ofstream(path) << "x";
}

TEST(ReferencePathsTest, PortableFormsReplaceBackslashesOnly) {
  EXPECT_EQ(portablePathString("C:\\Work\\Site\\Plan.DWG"), "C:/Work/Site/Plan.DWG");
  // A trailing slash and a dot segment stay, since this form only changes separators and does not
  // normalise.
  EXPECT_EQ(portablePathString("a/b/"), "a/b/");
  EXPECT_EQ(portablePathString("a/./b"), "a/./b");
  // native() compares the raw text. Comparing paths goes element by element and would hide
  // repeated separators.
  EXPECT_EQ(pathFromPortableString("a\\b/c").native(), "a/b/c");
  EXPECT_EQ(pathFromPortableString("").native(), "");
}

TEST(ReferencePathsTest, InvalidUtf8IsAConversionError) {
  // The byte 0xFF cannot occur in valid UTF-8.
  const std::string bad = "plans/\xff.dwg";
  EXPECT_THROW(portablePathString(bad), std::system_error);
  EXPECT_THROW(pathFromPortableString(bad), std::system_error);
  EXPECT_THROW(canonicalPathKey(bad), std::system_error);
  EXPECT_THROW(caseFoldedPathKey(bad), std::system_error);
  EXPECT_THROW(caseFoldedPathHash(bad), std::system_error);
  // Identity lookup does not throw on such a path but returns an empty key, unlike the conversions
  // above.
  const FileIdentityKey key = fileIdentityKey(bad);
  EXPECT_FALSE(key.hasIdentity);
  EXPECT_EQ(key.pathKey, "");
}

TEST(ReferencePathsTest, CanonicalKeyFoldsAsciiCapitalsOnly) {
  // "É" is two UTF-8 bytes that are not ASCII capitals.
  EXPECT_EQ(canonicalPathKey("/No/Such/Dir/\xC3\x89TAGE.DWG"), "/no/such/dir/\xC3\x89tage.dwg");
  EXPECT_EQ(canonicalPathKey("/a/b/../C.dwg"), "/a/c.dwg");
  // canonicalPath resolves the dot segments but leaves a relative path relative.
  EXPECT_EQ(canonicalPath("x/./y/../z.dwg").native(), "x/z.dwg");
}

// Only the last path component counts, with either separator, so a path ending in a slash has an
// empty name.
TEST(ReferencePathsTest, CaseFoldedNameKeyAndHash) {
  EXPECT_EQ(caseFoldedPathKey("C:/x/Y.Dwg"), "y.dwg");
  EXPECT_EQ(caseFoldedPathKey("C:\\x\\Y.Dwg"), "y.dwg");
  EXPECT_EQ(caseFoldedPathKey("C:/x/"), "");
  // The literal pins the hash function itself; the comparisons below would still pass with another
  // one.
  EXPECT_EQ(caseFoldedPathHash("x/abc"), 0xe16801510db89efdull);
  // An empty name feeds no bytes into the hash, which leaves the seed.
  EXPECT_EQ(caseFoldedPathHash("x/"), kXrefHashSeed);
  EXPECT_EQ(caseFoldedPathHash("one/Plan.DWG"), caseFoldedPathHash("two/plan.dwg"));
  // The two names differ only in É and é, which are not folded because they lie outside ASCII.
  EXPECT_NE(caseFoldedPathHash("one/\xC3\x89.dwg"), caseFoldedPathHash("one/\xC3\xA9.dwg"));
}

TEST(ReferencePathsTest, DwgOrDxfExtension) {
  struct Case {
    const char* path;
    bool expected;
  };
  // Only the last extension counts, and a name that merely starts with a dot, such as .dwg, has
  // none.
  const Case cases[] = {{"a.DXF", true},      {"b.Dwg", true},    {"dir/c.dwg", true},
                        {"a.dwg.bak", false}, {"a.dwgx", false},  {"a", false},
                        {".dwg", false},      {"dir/.dxf", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(hasDwgOrDxfExtension(c.path), c.expected);
  }
}

TEST(ReferencePathsTest, OneFileHasOneIdentityHoweverItIsReached) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "site");
  touch(dir / "site/Plan.dwg");
  // Links the directory, so the file is reached by another path without being a link itself.
  std::filesystem::create_symlink(dir / "site", dir / "link");

  const FileIdentityKey direct = fileIdentityKey(dir / "site/Plan.dwg");
  const FileIdentityKey linked = fileIdentityKey(dir / "link/Plan.dwg");
  const FileIdentityKey dotted = fileIdentityKey(dir / "site/../site/Plan.dwg");
  ASSERT_TRUE(direct.hasIdentity);
  // The length is 4 for "dev:", 16 characters, a colon at index 20 and 16 more characters, which
  // makes 37.
  EXPECT_EQ(direct.identity.size(), 37u);
  EXPECT_EQ(direct.identity.substr(0, 4), "dev:");
  EXPECT_EQ(direct.identity[20], ':');
  EXPECT_EQ(linked.identity, direct.identity);
  EXPECT_EQ(dotted.identity, direct.identity);
  EXPECT_EQ(direct.key(), direct.identity);
  EXPECT_NE(portablePathString(dir / "link/Plan.dwg"), portablePathString(dir / "site/Plan.dwg"));
  EXPECT_EQ(direct.pathKey, canonicalPathKey(dir / "site/Plan.dwg"));

  touch(dir / "other.dwg");
  // Both files hold the same single byte, so the identity cannot come from the content.
  EXPECT_NE(fileIdentityKey(dir / "other.dwg").identity, direct.identity);
}

TEST(ReferencePathsTest, MissingOrEmptyPathHasNoIdentity) {
  test::TempDir dir;
  const FileIdentityKey missing = fileIdentityKey(dir / "Missing.DWG");
  EXPECT_FALSE(missing.hasIdentity);
  EXPECT_EQ(missing.identity, "");
  EXPECT_EQ(missing.pathKey, canonicalPathKey(dir / "Missing.DWG"));
  // A missing file can still be compared, by its path.
  EXPECT_EQ(missing.key(), missing.pathKey);

  const FileIdentityKey empty = fileIdentityKey("");
  EXPECT_FALSE(empty.hasIdentity);
  EXPECT_EQ(empty.pathKey, "");
  EXPECT_EQ(empty.identity, "");
}

}  // namespace
}  // namespace kv
