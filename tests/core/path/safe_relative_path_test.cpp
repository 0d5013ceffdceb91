// Safe relative paths: nothing that can leave the folder it is joined to, Windows forms included.
#include "core/path/safe_relative_path.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(IsSafeRelativePath, AcceptsPlainRelativePathsWithEitherSeparator) {
  for (const char* text :
       {"drawings/plan.kvbin", "a\\b", "a.dwg", "a//b", "x/C:y", "...", "a b/c"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isSafeRelativePath(text));
  }
}

TEST(IsSafeRelativePath, RefusesRootsTraversalAndEmptyElements) {
  const char* cases[] = {
      "",
      "/x",
      "\\x",
      "C:x",
      "C:\\x",
      "c:",
      "C:/x",
      "a/../b",
      "a\\..\\b",
      "./a",
      ".",
      "..",
      "a/b/",
      "a\\b\\",
      "a/.",
      "\\\\srv\\x",
      "//srv/x",
      "\\\\?\\C:\\x",
      "\\\\.\\pipe\\x",
      "\\??\\C:\\x",
      "..\\x",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(isSafeRelativePath(text));
  }
}

// The system ends a name at a NUL byte, so "..\0x" would reach the parent folder.
TEST(IsSafeRelativePath, RefusesEmbeddedNul) {
  EXPECT_FALSE(isSafeRelativePath(std::string("..\0x", 4)));
  EXPECT_FALSE(isSafeRelativePath(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace kv
