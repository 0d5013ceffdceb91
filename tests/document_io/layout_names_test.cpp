// The names and tab orders of paper-space layouts in the optional layout section of the native
// file.
#include <gtest/gtest.h>

#include <string>

#include "document_io/kvbin/kvbin_file.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/layout_names.h"
#include "tests/document_io/kvbin_fixture.h"

// The test files of this folder share one translation unit; these helpers keep to their own.
namespace kv::test::layout_section {
namespace {

constexpr std::size_t kSectionFlagsAt = 44;

// The rich drawing with two sheets: a named one and one whose tab alone is known.
KvbinParts layoutParts() {
  KvbinParts parts = makeRichParts();
  const std::uint32_t first = parts.blocks.addDefinition("*PAPER_SPACE", "", {});
  const std::uint32_t second = parts.blocks.addDefinition("*PAPER_SPACE0", "", {});
  parts.blocks.setDefinitionLayout(first, "Sheet \xC3\xA9tage", 2);
  parts.blocks.setDefinitionLayout(second, "", -1);
  return parts;
}

void appendU32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<char>(value >> (8 * i));
}

std::string entry(std::uint32_t id, std::int32_t tab, const std::string& name) {
  std::string bytes;
  appendU32(bytes, id);
  appendU32(bytes, static_cast<std::uint32_t>(tab));
  appendU32(bytes, static_cast<std::uint32_t>(name.size()));
  return bytes + name;
}

std::string section(std::uint32_t count, const std::string& entries) {
  std::string bytes;
  appendU32(bytes, count);
  return bytes + entries;
}

// The image with its layout section, the last of the payload, replaced by the bytes given.
std::string withSection(KvbinParts& parts, const std::string& replacement) {
  std::string image = writeImage(parts);
  image.resize(image.size() - kvbinLayoutNamesSize(parts.blocks.definitions()));
  image += replacement;
  resealImage(image);
  return image;
}

TEST(LayoutNames, RoundTripFieldByFieldAndByteForByte) {
  KvbinParts parts = layoutParts();
  const std::string image = writeImage(parts);
  EXPECT_EQ(loadU32(image, kSectionFlagsAt), 0x1FFBu | 0x4000u);
  KvbinContent content = readImage(image);
  expectSameContent(parts, content);
  KvbinParts again = partsFrom(content);
  EXPECT_EQ(writeImage(again), image);
}

// Files without layout names keep the bytes every reader reads; a reader that knows nothing of
// bit 14 refuses a file with them rather than lose them unseen.
TEST(LayoutNames, OnlyDrawingsWithLayoutNamesCarryTheSection) {
  KvbinParts plain = makeRichParts();
  const std::string before = writeImage(plain);
  EXPECT_EQ(loadU32(before, kSectionFlagsAt), 0x1FFBu);
  plain.blocks.addDefinition("*PAPER_SPACE", "", {});
  EXPECT_EQ(loadU32(writeImage(plain), kSectionFlagsAt), 0x1FFBu);

  KvbinParts parts = layoutParts();
  std::string older = writeImage(parts);
  storeU32(older, kSectionFlagsAt, 0x1FFB);
  EXPECT_EQ(readError(older), "KVBIN06 CRC/payload mismatch");
}

TEST(LayoutNames, ReaderBoundsEveryEntry) {
  KvbinParts parts = layoutParts();
  const std::uint32_t definitions = static_cast<std::uint32_t>(parts.blocks.definitions().size());
  const std::uint32_t first = parts.blocks.definitions().front().id;
  const std::uint32_t last = parts.blocks.definitions().back().id;
  struct Case {
    const char* name;
    std::string section;
    const char* message;
  };
  std::string everyDefinition;
  for (const BlockDefinition& definition : parts.blocks.definitions())
    everyDefinition += entry(definition.id, 1, "A");
  const Case cases[] = {
      {"an entry for every definition", section(definitions, everyDefinition), ""},
      {"more entries than definitions",
       section(definitions + 1, everyDefinition + entry(last + 100, 1, "A")),
       "Layout name count overflow"},
      {"unknown definition", section(1, entry(last + 100, 1, "A")), "Invalid layout name entry"},
      {"definition twice", section(2, entry(first, 1, "A") + entry(first, 2, "B")),
       "Invalid layout name entry"},
      {"name cut short", section(1, entry(first, 1, "Sheet")).substr(0, 18),
       "binary record exceeds declared payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readError(withSection(parts, c.section)), c.message);
  }
}

}  // namespace
}  // namespace kv::test::layout_section
