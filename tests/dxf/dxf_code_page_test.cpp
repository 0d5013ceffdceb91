// $DWGCODEPAGE names and exact transcoding of DXF text values.
#include "dxf/dxf_code_page.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Zero stands for a name that gives no usable code page. The ANSI_, DOS and CP prefixes are
// interchangeable, so DOS1252 gives 1252 just as ANSI_1252 does.
TEST(CodePageForDwgCodePage, ReadsTheNamedCodePageExactly) {
  struct Case {
    const char* value;
    std::uint32_t codePage;
  };
  // The match is case-sensitive and covers the whole value: a trailing space or a plus sign gives
  // 0. 4294968548 is 2^32 + 1252, so a parse that wrapped at 32 bits would wrongly return 1252.
  const Case cases[] = {
      {"UTF-8", 65001},
      {"UTF8", 65001},
      {"ANSI_65001", 65001},
      {"CP65001", 65001},
      {"ANSI_1252", 1252},
      {"DOS850", 850},
      {"CP1251", 1251},
      {"DOS1252", 1252},
      {"DOS866", 866},
      {"ANSI_932", 932},
      {"CP037", 0},
      {"ANSI_1200", 0},
      {"ansi_1252", 0},
      {"ANSI_", 0},
      {"DOS", 0},
      {"CP", 0},
      {"ANSI_1252 ", 0},
      {"ANSI_99999999999", 0},
      {"ANSI_4294968548", 0},
      {"C", 0},
      {"", 0},
      {"ANSI_+1252", 0},
      {"utf-8", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(codePageForDwgCodePage(c.value), c.codePage);
  }
}

TEST(TranscodeToUtf8, ConvertsOnlyWhatRoundTrips) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t codePage;
    bool ok;
    std::string utf8;
  };
  // The malformed UTF-8 rows would decode loosely to U+002F (C0 AF), U+D800 (ED A0 80) and
  // U+110000 (F4 90 80 80). In 932, 0x82 is a lead byte that still needs its trail byte.
  const Case cases[] = {
      {"latin e acute", "\xE9", 1252, true, "\xC3\xA9"},
      {"ascii with latin", "Caf\xE9", 1252, true, "Caf\xC3\xA9"},
      {"unassigned byte", "\x81", 1252, false, ""},
      {"truncated double byte", "\x82", 932, false, ""},
      {"valid utf-8 under 65001", "\xC3\xA9", 65001, true, "\xC3\xA9"},
      {"latin-1 under 65001", "\xE9", 65001, false, ""},
      {"latin-1 without code page", "\xE9", 0, false, ""},
      {"overlong slash", "\xC0\xAF", 65001, false, ""},
      {"surrogate", "\xED\xA0\x80", 0, false, ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 65001, false, ""},
      {"empty", "", 1252, true, ""},
      {"unsupported code page", "\xE9", 1200, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting non-empty shows that a refusal clears the output and a success replaces it instead
    // of appending, even for empty input.
    std::string out = "stale";
    EXPECT_EQ(transcodeToUtf8(c.bytes, c.codePage, out), c.ok);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
}  // namespace kv
