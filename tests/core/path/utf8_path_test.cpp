// Strict UTF-8 to path conversion with Windows separators read as separators.
#include "core/path/utf8_path.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <system_error>

namespace kv {
namespace {

TEST(Utf8ToPath, ConvertsValidTextAndReadsBackslashesAsSeparators) {
  EXPECT_EQ(utf8ToPath("plans/a.dwg").native(), "plans/a.dwg");
  EXPECT_EQ(utf8ToPath("..\\xref\\b.dxf").native(), "../xref/b.dxf");
  EXPECT_EQ(utf8ToPath("C:\\Projects\\a.dwg").native(), "C:/Projects/a.dwg");
  EXPECT_EQ(utf8ToPath("\\\\srv\\share\\a.dwg").native(), "//srv/share/a.dwg");
  EXPECT_EQ(utf8ToPath("a/b/").native(), "a/b/");
  const char* korean = reinterpret_cast<const char*>(u8"도면/평면.dwg");
  EXPECT_EQ(utf8ToPath(korean).native(), korean);
  EXPECT_EQ(utf8ToPath("").native(), "");
}

TEST(Utf8ToPath, RefusesInvalidUtf8) {
  const char* cases[] = {
      "\x80",              // lone continuation byte
      "a\xC3",             // truncated sequence
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong three-byte form
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    try {
      utf8ToPath(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
  }
}

// The system would see only "plan.dxf": the text names another file than the one it spells.
TEST(Utf8ToPath, RefusesANulByte) {
  try {
    utf8ToPath(std::string_view("plan.dxf\0.kvbin", 15));
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "file name contains a NUL byte");
  }
}

}  // namespace
}  // namespace kv
