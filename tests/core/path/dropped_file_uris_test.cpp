/*
 * Feeds URI lists to the drop parser and compares the local paths it returns. A list is read line
 * by line, with CRLF or LF endings; comments, blank lines and entries that are not absolute local
 * file URIs yield no path, while accepted ones are percent-decoded and keep their order. The last
 * two tests pin the limits on name length and on the number of entries.
 */
#include "core/path/dropped_file_uris.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Paths = std::vector<std::string>;

TEST(ParseDroppedFileUris, LocalFileUrisInOrder) {
  EXPECT_EQ(parseDroppedFileUris("file:///home/a/plan.dwg\r\n"
                                 "# a comment\r\n"
                                 "\r\n"
                                 "FILE://LocalHost/home/a/My%20Plan%E2%82%AC.dxf\n"
                                 "file:///tmp/last.kvbin"),
            (Paths{"/home/a/plan.dwg", "/home/a/My Plan\xE2\x82\xAC.dxf", "/tmp/last.kvbin"}));
}

TEST(ParseDroppedFileUris, SkipsEverythingThatIsNotALocalUtf8Name) {
  const char* const refused[] = {
      "http://example.com/a.dwg",
      "file://server/share/a.dwg",
      "file:relative.dwg",
      "file:/single-slash.dwg",
      "file://",
      "file:///a%zz.dwg",
      "file:///a%2",
      "file:///a%00b.dwg",
      "file:///a%FF.dwg",
      "file:///a.dwg?x=1",
      "file:///a.dwg#frag",
      "/plain/path.dwg",
      "file://localhost",
  };
  for (const char* uri : refused)
    EXPECT_TRUE(parseDroppedFileUris(uri).empty()) << uri;
}

TEST(ParseDroppedFileUris, NamesUpTo32766Utf16Units) {
  // "/" plus 32765 letters is 32766 units; one more is too long.
  const std::string fits = "file:///" + std::string(32765, 'a');
  EXPECT_EQ(parseDroppedFileUris(fits).size(), 1u);
  EXPECT_TRUE(parseDroppedFileUris(fits + "a").empty());
  // A character outside the basic plane counts two units: "/" + 16382 of them is 32765 units.
  std::string wide = "file:///";
  for (int i = 0; i < 16382; ++i)
    wide += "%F0%9F%98%80";
  // 16382 characters make 1 + 2 * 16382 = 32765 units, within the limit; one more makes 32767 and
  // overshoots 32766.
  EXPECT_EQ(parseDroppedFileUris(wide).size(), 1u);
  EXPECT_TRUE(parseDroppedFileUris(wide + "%F0%9F%98%80").empty());
}

TEST(ParseDroppedFileUris, ReadsAtMost4096Entries) {
  std::string list;
  for (int i = 0; i < 5000; ++i)
    list += "file:///d" + std::to_string(i) + ".dwg\r\n";
  const Paths paths = parseDroppedFileUris(list);
  ASSERT_EQ(paths.size(), 4096u);
  // Numbering starts at 0, so the 4096th entry read is d4095.
  EXPECT_EQ(paths.back(), "/d4095.dwg");
}

}  // namespace
}  // namespace kv
