/*
 * Checks, table by table, the functions that turn a font reference into a file name or a kind, and
 * text into the codes a font is asked for. The tests share no state, and each traced row names its
 * input when it fails.
 */
#include "text/shx/font_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::shx {
namespace {

TEST(NormalizeShxFontName, NamesTheLowerCaseFileOrNothing) {
  struct Case {
    std::string reference;
    std::string expected;
  };
  // A bare name may lack an extension, but one after a folder may not: the dot in fonts.old/txt
  // belongs to the folder and does not count.
  const Case cases[] = {
      {"txt.shx", "txt.shx"},
      {"shx:TXT.SHX", "txt.shx"},
      {" \"TXT.SHX\" ", "txt.shx"},
      {"C:/fonts/txt.shx", "txt.shx"},
      {"C:\\fonts\\TXT.shx", "txt.shx"},
      {"TXT", "txt"},
      {"C:\\fonts\\txt", ""},
      {"fonts.old/txt", ""},
      {"txt|b1", ""},
      {"ttf:Arial", ""},
      {"arial.ttf", ""},
      {"ttf:romans.shx", "romans.shx"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(normalizeShxFontName(c.reference), c.expected);
  }
}

TEST(ParseFontReference, PrefixAndExtensionDecideTheKind) {
  struct Case {
    std::string reference;
    FontReferenceKind kind;
    std::string name;
  };
  // The .shx extension beats a ttf: prefix, and an shx: prefix beats .ttf. In a comma list the
  // part before the comma decides, so txt,bigfont.shx stays unspecified although it ends in .shx.
  const Case cases[] = {
      {"shx:arial.ttf", FontReferenceKind::shx, "arial.ttf"},
      {"TTF:romans.shx", FontReferenceKind::shx, "romans.shx"},
      {"ttf:Arial", FontReferenceKind::trueType, "Arial"},
      {"ARIAL.TTC|x", FontReferenceKind::trueType, "ARIAL.TTC"},
      {"romans", FontReferenceKind::unspecified, "romans"},
      {"shx:", FontReferenceKind::unspecified, ""},
      {"shx:|b", FontReferenceKind::shx, ""},
      {"txt.shx,bigfont.shx", FontReferenceKind::shx, "txt.shx,bigfont.shx"},
      {"txt,bigfont.shx", FontReferenceKind::unspecified, "txt,bigfont.shx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const FontReference r = parseFontReference(c.reference);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.name);
  }
}

TEST(BigfontCodeFor, ConvertsThroughTheFontsCodePage) {
  struct Case {
    std::uint32_t codePoint;
    std::string font;
    std::uint16_t code;
  };
  // The font name picks the code page: U+4E2D is D6D0 for gbcbig.shx and A4A4 for chineset.shx. A
  // character without a two-byte code there gives 0, while txt.shx passes 0x41 through.
  const Case cases[] = {
      {0xAC00, "whgtxt.shx", 0xB0A1},   {0x4E2D, "gbcbig.shx", 0xD6D0},
      {0x4E2D, "chineset.shx", 0xA4A4}, {0x3042, "bigfont.shx", 0x82A0},
      {0x3042, "BIGFONT", 0x82A0},      {0x00E9, "whgtxt.shx", 0},
      {0x4E2D, "txt.shx", 0},           {0x41, "txt.shx", 0x41},
      {0x1F600, "bigfont.shx", 0},      {0xFF61, "bigfont.shx", 0},  // one byte in 932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + " " + std::to_string(c.codePoint));
    EXPECT_EQ(bigfontCodeFor(c.codePoint, c.font), c.code);
  }
}

TEST(Utf8ToCodePoints, DecodesStrictlyOrGivesNothing) {
  EXPECT_EQ(utf8ToCodePoints("A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"),
            (std::vector<std::uint32_t>{0x41, 0xE9, 0x4E2D, 0x1F600}));
  // In order: an overlong zero, a surrogate, a sequence cut short and a value above 10FFFF. The
  // valid A before the third is dropped too.
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "A\xE4\xB8", "\xF4\x90\x80\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(utf8ToCodePoints(bad).empty());
  }
}

}  // namespace
}  // namespace kv::shx
