// Splitting of paths recorded on Windows: separators, drive letters, network and device prefixes.
#include "platform/paths/windows_path.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

TEST(SplitRecordedPath, FindsRootNameRootDirectoryAndElements) {
  struct Case {
    const char* text;
    const char* rootName;
    bool rootDirectory;
    std::vector<std::string> elements;
  };
  // A drive or server name is independent of the root directory: C:x has a drive but no root, and
  // \x a root but no drive. Repeated separators between elements count as one, while a trailing
  // one leaves an empty last element. Three leading slashes are a plain root, not a server name.
  const Case cases[] = {
      {"a\\b/c", "", false, {"a", "b", "c"}},
      {"C:x", "C:", false, {"x"}},
      {"C:\\x\\y", "C:", true, {"x", "y"}},
      {"\\x", "", true, {"x"}},
      {"/", "", true, {}},
      {"\\\\srv\\share\\a", "\\\\srv", true, {"share", "a"}},
      {"//srv", "//srv", false, {}},
      {"\\\\?\\C:\\x", "\\\\?", true, {"C:", "x"}},
      {"\\\\.\\pipe", "\\\\.", true, {"pipe"}},
      {"\\??\\C:\\x", "\\??", true, {"C:", "x"}},
      {"///x", "", true, {"x"}},
      {"a//b\\\\c", "", false, {"a", "b", "c"}},
      {"a/b/", "", false, {"a", "b", ""}},
      {"a/b\\/", "", false, {"a", "b", ""}},
      {"1:x", "", false, {"1:x"}},  // only letters name drives
      {"", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RecordedPath parts = splitRecordedPath(c.text);
    // The root name keeps the separators it was recorded with, so //srv and \\srv stay different
    // here.
    EXPECT_EQ(parts.rootName, c.rootName);
    EXPECT_EQ(parts.hasRootDirectory, c.rootDirectory);
    EXPECT_EQ(parts.elements, c.elements);
  }
}

TEST(JoinRecordedPath, WritesForwardSeparators) {
  EXPECT_EQ(joinRecordedPath(splitRecordedPath("C:\\a\\b")), "C:/a/b");
  EXPECT_EQ(joinRecordedPath(splitRecordedPath("\\\\srv\\s\\a")), "//srv/s/a");
  EXPECT_EQ(joinRecordedPath(splitRecordedPath("a\\\\b\\")), "a/b/");
  EXPECT_EQ(joinRecordedPath(splitRecordedPath("\\x")), "/x");
}

}  // namespace
}  // namespace kv::platform
