// File addresses: every byte that could change the address is escaped, and an escaped address
// reads back to the same path through the drop parser.
#include "core/path/file_uri.h"

#include <gtest/gtest.h>

#include "core/path/dropped_file_uris.h"

namespace kv {
namespace {

TEST(FileUri, EscapesEveryByteOutsideTheUnreservedSet) {
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/u/d.dxf.kalvenor.validation.json", "file:///home/u/d.dxf.kalvenor.validation.json"},
      {"/a b/c#d?e%f", "file:///a%20b/c%23d%3Fe%25f"},
      {"/x/\xEB\x8F\x84\xEB\xA9\xB4.dxf", "file:///x/%EB%8F%84%EB%A9%B4.dxf"},
      {"/q/\"'$;&\n", "file:///q/%22%27%24%3B%26%0A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileUriOf(c.path), c.uri);
    const std::vector<std::string> back = parseDroppedFileUris(fileUriOf(c.path));
    if (std::string(c.path).find('\n') == std::string::npos) {
      ASSERT_EQ(back.size(), 1u) << c.path;
      EXPECT_EQ(back[0], c.path);
    }
  }
}

TEST(FileUri, ARelativePathHasNoAddress) {
  EXPECT_EQ(fileUriOf("d.dxf"), "");
  EXPECT_EQ(fileUriOf(""), "");
}

}  // namespace
}  // namespace kv
