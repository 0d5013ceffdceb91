// Binder record texts: draft and delivery round trips, the draft's structural rules, the
// delivery's content hash, and CSV cells.
#include "kalvgit/binder_records.h"

#include <gtest/gtest.h>

#include "core/hash/sha256.h"

namespace kv::drawing_binder {
namespace {

// Builds binder texts from sheets, parses them back and compares the outcome, for drafts,
// deliveries and CSV cells. Draft tests pass a serialized body through withChecksum before
// parsing, so that a structural error is met behind a matching checksum. Delivery tests hash a
// record whose id is all zeros and then use that hash as the id. Tables of named cases list the
// refused forms beside a few accepted ones, and the name is printed when a case fails.
Sheet sheetOf(const std::string& path, const std::string& number) {
  return {std::string(64, 'c'), path, "Layout1", number, "Title", "1:100"};
}

// The digest is taken over the body before the checksum line is appended, so it covers the header
// and the sheet lines but not itself. Broken bodies are hashed just the same, which leaves the
// structure as the reason for a refusal.
std::string withChecksum(std::string body) {
  return body + "checksum " + sha256Hex(body) + "\n";
}

TEST(DraftText, RoundTripsAndEncodesEmptyFieldsAsDashes) {
  std::vector<Sheet> sheets = {sheetOf("a.dwg", "A-1"),
                               {std::string(64, 'd'), "b.dwg", "", "2", "", ""}};
  const std::string body = serializeDraft(sheets);
  // The header is 15 characters plus a line feed, which makes up the 16 compared here.
  EXPECT_EQ(body.substr(0, 16), "KGBINDER_DRAFT1\n");
  // After the commit id come the path b.dwg as hex, a dash for the layout, 32 as the hex of number
  // 2, and dashes for title and scale. A dash keeps the number of tokens fixed when a field is
  // empty.
  EXPECT_NE(body.find("sheet " + std::string(64, 'd') + " 622e647767 - 32 - -\n"),
            std::string::npos);
  const DraftText parsed = parseDraftText(withChecksum(body));
  ASSERT_EQ(parsed.outcome, DraftText::Outcome::kSheets);
  EXPECT_EQ(parsed.sheets, sheets);
}

TEST(DraftText, RefusesBrokenStructure) {
  const std::string body = serializeDraft({sheetOf("a.dwg", "1")});
  const std::string good = withChecksum(body);
  std::string crlf = good;
  // Offset 15 lies just before the header's line feed, so only the first line gets a carriage
  // return.
  crlf.insert(15, "\r");
  std::string flipped = good;
  // The text ends in a line feed, so size minus 2 is the last hex digit of the checksum. Swapping
  // it for another valid digit keeps the line well formed but makes its value wrong.
  flipped[flipped.size() - 2] = flipped[flipped.size() - 2] == '0' ? '1' : '0';
  // The two numbers differ, which leaves the repeated path as the reason for the refusal. The last
  // case in the table shows the opposite: one number may serve two paths.
  const std::string duplicatePath =
      withChecksum(serializeDraft({sheetOf("a.dwg", "1"), sheetOf("a.dwg", "2")}));
  struct Case {
    const char* name;
    std::string text;
    DraftText::Outcome outcome;
  };
  const Case cases[] = {
      {"good", good, DraftText::Outcome::kSheets},
      {"crlf header", crlf, DraftText::Outcome::kUnsupportedFormat},
      {"empty", "", DraftText::Outcome::kUnsupportedFormat},
      {"extra empty line", good + "\n", DraftText::Outcome::kInvalid},
      {"no checksum line", body, DraftText::Outcome::kInvalid},
      {"wrong checksum", flipped, DraftText::Outcome::kInvalid},
      {"unknown key", withChecksum(body + "note x\n"), DraftText::Outcome::kInvalid},
      {"six tokens",
       withChecksum("KGBINDER_DRAFT1\nsheet " + std::string(64, 'c') + " 61 - 31 - \n"),
       DraftText::Outcome::kInvalid},
      {"unsafe path", withChecksum(serializeDraft({sheetOf("../a.dwg", "1")})),
       DraftText::Outcome::kInvalid},
      {"empty sheet number", withChecksum(serializeDraft({sheetOf("a.dwg", "")})),
       DraftText::Outcome::kInvalid},
      {"long title",
       withChecksum(
           serializeDraft({{std::string(64, 'c'), "a.dwg", "", "1", std::string(501, 't'), ""}})),
       DraftText::Outcome::kInvalid},
      {"duplicate path", duplicatePath, DraftText::Outcome::kInvalid},
      {"same number twice",
       withChecksum(serializeDraft({sheetOf("a.dwg", "1"), sheetOf("b.dwg", "1")})),
       DraftText::Outcome::kSheets},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseDraftText(c.text).outcome, c.outcome) << c.name;
}

TEST(DraftText, HoldsAtMost1024Sheets) {
  std::vector<Sheet> sheets;
  // Counting from 0 to 1024 gives 1025 sheets with distinct paths, one above the limit; the
  // pop_back below leaves exactly 1024.
  for (int i = 0; i < 1025; ++i)
    sheets.push_back(sheetOf("s" + std::to_string(i) + ".dwg", std::to_string(i)));
  EXPECT_EQ(parseDraftText(withChecksum(serializeDraft(sheets))).outcome,
            DraftText::Outcome::kInvalid);
  sheets.pop_back();
  EXPECT_EQ(parseDraftText(withChecksum(serializeDraft(sheets))).outcome,
            DraftText::Outcome::kSheets);
}

TEST(DeliveryText, IdIsTheHashOfTheRecordWithAZeroId) {
  Delivery delivery{std::string(64, '0'), "R1", "Set", 1700000000123, {sheetOf("a.dwg", "1")}};
  const std::string zeroed = serializeDelivery(delivery);
  EXPECT_EQ(zeroed, "KGBINDER1\nid " + std::string(64, '0') +
                        "\nrevision 5231\ntitle 536574\n"
                        "when 1700000000123\nsheet " +
                        std::string(64, 'c') +
                        " 612e647767 4c61796f757431 31 5469746c65 313a313030\n");
  // The id can be set only after hashing, because the hash is defined over the record with 64
  // zeros in its place.
  delivery.id = sha256Hex(zeroed);
  const std::string record = serializeDelivery(delivery);
  const std::optional<Delivery> read = parseDeliveryText(record, delivery.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "Set");
  EXPECT_EQ(read->sealedAtMs, 1700000000123u);
  EXPECT_EQ(read->sheets, delivery.sheets);

  std::string retitled = record;
  // Turns the title Set into Seu. The hex stays valid and the length stays the same, so the
  // mismatch shows up in the content hash.
  retitled.replace(retitled.find("536574"), 6, "536575");
  const std::string otherId(64, 'e');
  std::string noSheets = record.substr(0, record.find("sheet "));
  struct Case {
    const char* name;
    std::string text;
    std::string id;
  };
  const Case cases[] = {
      {"content changed", retitled, delivery.id},
      {"asked under another id", record, otherId},
      {"no sheets", noSheets, delivery.id},
      {"trailing empty line", record + "\n", delivery.id},
      {"keys out of order", "KGBINDER1\nrevision 5231\nid " + delivery.id + "\n", delivery.id},
      {"upper-case id", record, std::string(64, 'E')},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(parseDeliveryText(c.text, c.id)) << c.name;
}

TEST(CsvField, QuotesAndDefusesFormulaStarts) {
  struct Case {
    std::string value;
    std::string cell;
  };
  // Each cell is quoted, and inner quotes are doubled. A leading minus, equals, plus, at sign or
  // tab gets an apostrophe in front, while a dash further in does not. Carriage return and line
  // feed each become one space, hence two spaces between "two" and "lines".
  const Case cases[] = {
      {"", "\"\""},
      {"-x", "\"'-x\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"@a", "\"'@a\""},
      {"\tx", "\"'\tx\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two  lines\""},
      {"plain-dash", "\"plain-dash\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(csvField(c.value), c.cell) << c.value;
}

}  // namespace
}  // namespace kv::drawing_binder
