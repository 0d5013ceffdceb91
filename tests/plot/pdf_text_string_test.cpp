// Info string tokens: literal strings for printable ASCII, UTF-16BE hex for the rest, and the
// exact refusal of text that is not strict UTF-8.
#include "plot/pdf/pdf_text_string.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kv {
namespace {

TEST(EncodePdfTextString, EncodesLiteralAndHexForms) {
  struct Case {
    std::string text, expected;
  };
  // One character outside printable ASCII, here even a tab, turns the whole string into hex: FEFF
  // first, then four digits per UTF-16 unit. Above U+FFFF a surrogate pair is written: U+1F600
  // less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
  // DE00. 4096 bytes is the longest text accepted.
  const Case cases[] = {
      {"", "()"},
      {"Plain ~ text", "(Plain ~ text)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"tab\there", "<FEFF00740061006200090068006500720065>"},
      {"\xC3\x89t\xC3\xA9", "<FEFF00C9007400E9>"},
      {"\xEA\xB0\x80", "<FEFFAC00>"},          // U+AC00
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},  // U+1F600
      {"\xF4\x8F\xBF\xBF", "<FEFFDBFFDFFF>"},  // U+10FFFF
      {"\xEF\xBF\xBF", "<FEFFFFFF>"},          // U+FFFF
      {std::string(4096, 'x'), "(" + std::string(4096, 'x') + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodePdfTextString(c.text), c.expected);
  }
}

TEST(EncodePdfTextString, RefusesLongOrMalformedText) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // The messages tell the stages of decoding apart: an impossible lead byte, a sequence cut by the
  // end of the text, a following byte that is no continuation (0x28), and a value that decodes but
  // is not allowed. E0 80 AF yields 0x2F, which fits one byte, ED A0 80 yields the surrogate
  // U+D800, and F4 90 80 80 yields 0x110000.
  const Case cases[] = {
      {"4097 bytes", std::string(4097, 'x'), "PDF metadata string exceeds 4KiB"},
      {"lone continuation", "\x80", "invalid UTF-8 in PDF metadata"},
      {"C0 lead", "\xC0\x80", "invalid UTF-8 in PDF metadata"},
      {"C1 lead", "\xC1\xBF", "invalid UTF-8 in PDF metadata"},
      {"F5 lead", "\xF5\x80\x80\x80", "invalid UTF-8 in PDF metadata"},
      {"cut two-byte", "ab\xC3", "truncated UTF-8 in PDF metadata"},
      {"cut four-byte", "\xF0\x9F\x98", "truncated UTF-8 in PDF metadata"},
      {"bad continuation", "\xE2\x28\xA1", "invalid UTF-8 continuation in PDF metadata"},
      {"overlong three-byte", "\xE0\x80\xAF", "invalid Unicode scalar in PDF metadata"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "invalid Unicode scalar in PDF metadata"},
      {"surrogate", "\xED\xA0\x80", "invalid Unicode scalar in PDF metadata"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "invalid Unicode scalar in PDF metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exception is caught by hand because its exact text is compared, not just its type.
    try {
      encodePdfTextString(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace kv
