// The text store: collection of staged texts into rows, its limits, the build with its file
// rotation, the background worker, and reassembly of a text from its rows.
#include "kalvdb/text_store/text_kalv_db.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <thread>

#include "core/hash/fnv1a.h"
#include "dwg/staging/dwg_staging_document.h"
#include "kalvdb/database.h"
#include "kalvdb/snapshot.h"
#include "kalvdb/transaction.h"
#include "tests/support/temp_dir.h"
#include "text/display_text.h"

namespace kv::storage {
namespace {

using Row = TextKalvDb::Row;

// Follows a drawing's text from staged entities to rows and back: collectText turns entities into
// rows of entity, slot, field and data, build writes the rows to a database file, and verify joins
// one text together again from a snapshot. The two fixtures below belong together, one giving a
// small drawing and the other the rows expected for an item, so a change to the row layout must be
// made in headerRows too. Limits are reached by passing appendTextItem a summary whose counters
// are already high. The worker test needs the order start, launchWorker, then polling
// summary().ready.
DwgStagedEntity textEntity(std::uint8_t type, std::string text, std::string font) {
  DwgStagedEntity entity;
  entity.type = type;
  entity.text = std::move(text);
  entity.font = std::move(font);
  entity.firstPoint = {1.5, -2.0};
  entity.height = 3.0;
  entity.rotation = 0.25;
  entity.width = 7.0;
  return entity;
}

// An entity's position in this list becomes the entity number of its rows. Entities 0, 3, 4 and 5
// give items and 1 and 2 give none, so inserting one in the middle shifts the numbers in the tests
// below, and the limits test also edits entities[4].attributes[1] directly.
DwgStagingDocument sampleDocument() {
  DwgStagingDocument document;
  document.entities.push_back(textEntity(6, "Hello", "romans.shx"));  // 0
  DwgStagedEntity circle;
  circle.type = 3;
  circle.text = "ignored";
  document.entities.push_back(circle);  // 1
  DwgStagedEntity silentDimension;
  silentDimension.type = 12;
  document.entities.push_back(silentDimension);  // 2: no override, no item
  DwgStagedEntity dimension;
  dimension.type = 12;
  dimension.textOverride = "12.5";
  dimension.dimensionStyle = "ISO-25";
  document.entities.push_back(dimension);  // 3
  DwgStagedEntity insert;
  insert.type = 8;
  // The attribute without a value gives no item but still uses up a slot. Slot 0 is the entity's
  // own text and attribute i has slot i + 1, so the placed attribute at index 1 is expected in
  // slot 2.
  DwgStagedAttribute empty;
  empty.tag = "EMPTY";
  DwgStagedAttribute placed;
  placed.tag = "ROOM";
  placed.value = "Kitchen 1";
  placed.hasPlacement = true;
  placed.position = {10.0, 20.0};
  placed.height = 2.5;
  placed.rotation = 0.5;
  placed.widthFactor = 0.75;
  insert.attributes = {empty, placed};
  document.entities.push_back(insert);                                 // 4
  document.entities.push_back(textEntity(7, "\\fArial|b1;Bold", ""));  // 5
  return document;
}

// Builds the ten rows, fields 0 to 9, that come before the content words of an item, which start
// at field 16. Doubles are stored as their bit patterns, so the comparison is exact. The digest
// source in field 1 is the font for a text, the style for a dimension and the tag for an
// attribute.
std::vector<Row> headerRows(std::uint64_t entity, std::uint64_t slot, const std::string& text,
                            std::string_view digestSource, std::uint64_t kind, Vec2 point,
                            const double (&numbers)[3], double factor) {
  return {{entity, slot, 0, text.size()},
          {entity, slot, 1, fnv1a64(digestSource)},
          {entity, slot, 2, fnv1a64(text)},
          {entity, slot, 3, kind},
          {entity, slot, 4, std::bit_cast<std::uint64_t>(point.x)},
          {entity, slot, 5, std::bit_cast<std::uint64_t>(point.y)},
          {entity, slot, 6, std::bit_cast<std::uint64_t>(numbers[0])},
          {entity, slot, 7, std::bit_cast<std::uint64_t>(numbers[1])},
          {entity, slot, 8, std::bit_cast<std::uint64_t>(numbers[2])},
          {entity, slot, 9, std::bit_cast<std::uint64_t>(factor)}};
}

TEST(TextKalvDb, CollectsTextsDimensionsAndAttributesInEntityOrder) {
  TextKalvDb::Summary summary;
  const std::vector<Row> rows = TextKalvDb::collectText(sampleDocument(), summary);

  std::vector<Row> expected =
      headerRows(0, 0, "Hello", "romans.shx", 6, {1.5, -2.0}, {3.0, 0.25, 7.0}, 1.2);
  // The first character is in the lowest byte: H is 0x48, e 0x65, l 0x6C twice and o 0x6F, which
  // reads backwards as 0x6F6C6C6548.
  expected.push_back({0, 0, 16, 0x6F6C6C6548ull});
  // The fixture sets no point, height or rotation for the dimension, so these numbers are what
  // collection gives when they are left out.
  auto dimension = headerRows(3, 0, "12.5", "ISO-25", 12, {0, 0}, {250.0, 0.0, 0.0}, 1.2);
  expected.insert(expected.end(), dimension.begin(), dimension.end());
  expected.push_back({3, 0, 16, 0x352E3231ull});
  // An attribute is stored with kind 32, not with the insert's type 8. Its own width factor is the
  // third number, 0.75, and the last field is 1.0 where the other items have 1.2.
  auto attribute = headerRows(4, 2, "Kitchen 1", "ROOM", 32, {10.0, 20.0}, {2.5, 0.5, 0.75}, 1.0);
  expected.insert(expected.end(), attribute.begin(), attribute.end());
  // "Kitchen " little-endian, then "1" zero-padded.
  expected.push_back({4, 2, 16, 0x206E65686374694Bull});
  expected.push_back({4, 2, 17, '1'});
  // MTEXT is stored as its display text, without the formatting codes.
  const std::string bold = prepareDisplayText("\\fArial|b1;Bold", true).text;
  ASSERT_EQ(bold, "Bold");
  // Length, content digest and words are all taken from the display text, so the length is 4 and
  // not that of the source with its codes.
  auto mtext = headerRows(5, 0, bold, "", 7, {1.5, -2.0}, {3.0, 0.25, 7.0}, 1.2);
  expected.insert(expected.end(), mtext.begin(), mtext.end());
  expected.push_back({5, 0, 16, 0x646C6F42ull});

  EXPECT_EQ(rows, expected);
  EXPECT_EQ(summary.textItems, 4u);
  EXPECT_EQ(summary.textBytes, 5u + 4u + 9u + 4u);
  // All four texts are ASCII, so the code points equal the bytes: 5 + 4 + 9 + 4 = 22.
  EXPECT_EQ(summary.codePoints, 22u);
  // Four items with ten header rows each, plus 1 + 1 + 2 + 1 content words, make 45 rows.
  EXPECT_EQ(summary.rows, rows.size());
  EXPECT_FALSE(summary.ready);
}

// The number of words is the byte length divided by eight and rounded up: 8 bytes give one word, 9
// give two. The third text has 5 bytes but 3 code points, because each accented letter takes two
// bytes.
TEST(TextKalvDb, ContentWordsAreZeroPaddedAndCodePointsCounted) {
  const struct {
    std::string text;
    std::size_t words;
    std::uint64_t codePoints;
  } cases[] = {{"12345678", 1, 8}, {"123456789", 2, 9}, {"\xC3\xA9t\xC3\xA9", 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Row> rows;
    TextKalvDb::Summary summary;
    TextKalvDb::appendTextItem(rows, summary, 0, 0, c.text, "", false, 6, {}, {0, 0, 0}, 1.2);
    ASSERT_EQ(rows.size(), 10 + c.words);
    EXPECT_EQ(summary.codePoints, c.codePoints);
    if (c.words == 2) {
      // The ninth byte is alone in the second word, so with zero padding above it the whole word
      // equals the character code.
      EXPECT_EQ(rows.back().data, std::uint64_t{'9'});
    }
  }
}

TEST(TextKalvDb, CollectionLimitsAndInvalidUtf8FailWithTheirMessages) {
  // The summary is passed by value, so every call starts from exactly the counters given. An empty
  // result means that nothing was thrown.
  const auto failure = [](TextKalvDb::Summary summary, const std::string& source) -> std::string {
    std::vector<Row> rows;
    try {
      TextKalvDb::appendTextItem(rows, summary, 0, 0, source, "", false, 6, {}, {0, 0, 0}, 1.2);
    } catch (const std::exception& e) {
      // A refused item must leave no rows behind, so the checks have to come before the first row
      // is appended.
      EXPECT_TRUE(rows.empty());
      return e.what();
    }
    return "";
  };
  TextKalvDb::Summary full;
  // A count equal to the maximum already refuses the next item, so the maximum itself is still an
  // allowed total.
  full.textItems = kTextMaxItems;
  EXPECT_EQ(failure(full, "x"), "text item limit exceeded");
  EXPECT_EQ(failure({}, std::string(kTextMaxItemBytes + 1, 'a')), "text data limit exceeded");
  EXPECT_EQ(failure({}, std::string(kTextMaxItemBytes, 'a')), "");
  TextKalvDb::Summary nearlyFull;
  // Two bytes of room are left and the text has three, so the total would pass the limit by one
  // although the item itself is tiny.
  nearlyFull.textBytes = kTextMaxTotalBytes - 2;
  EXPECT_EQ(failure(nearlyFull, "abc"), "text data limit exceeded");
  // C0 80 is an overlong form of the zero character, which UTF-8 forbids even though its bit
  // pattern looks like a two-byte sequence.
  EXPECT_EQ(failure({}, "\xC0\x80"), "invalid UTF-8 in source annotation");
  EXPECT_EQ(failure(full, ""), "");  // an empty source adds nothing, even when full

  DwgStagingDocument bad = sampleDocument();
  bad.entities[4].attributes[1].value = "bad \xFF byte";
  // Bad text reaches the caller of start as a null pointer, whereas appendTextItem throws.
  EXPECT_EQ(TextKalvDb::start(bad, "/nonexistent/texts.kvdb"), nullptr);
}

TEST(TextKalvDb, DrawingWithoutTextsIsReadyAtOnce) {
  test::TempDir dir;
  DwgStagingDocument document;
  document.entities.resize(3);
  const auto store = TextKalvDb::start(document, dir / "texts.kvdb");
  ASSERT_NE(store, nullptr);
  // Ready here means that there is nothing to wait for, not that a file exists: the path stays
  // empty and launching the worker creates nothing in the folder.
  EXPECT_EQ(store->summary(), (TextKalvDb::Summary{0, 0, 0, 0, true}));
  store->launchWorker();
  EXPECT_TRUE(store->path().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TextKalvDb, BuildPublishesAVerifiedDatabaseAndRebuildsWithoutLeftovers) {
  test::TempDir dir;
  // The test does not create the nested folder, so build has to do it.
  const std::filesystem::path target = dir / "nested" / "texts.kvdb";
  TextKalvDb::Pending job;
  job.rows = TextKalvDb::collectText(sampleDocument(), job.summary);
  job.target = target;
  ASSERT_TRUE(job.build(target));
  // The second build finds the first one's file in place and so goes through the replacement. It
  // also needs the job's rows to be still intact after the first build.
  ASSERT_TRUE(job.build(target));
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".previous"), std::string::npos) << name;
    EXPECT_EQ(name.find(".building"), std::string::npos) << name;
  }
  kalvdb::Database database = kalvdb::open(target, TextKalvDb::schema(), kTextCacheCapacity);
  const kalvdb::Snapshot snapshot = database.snapshot();
  // The row count equals one set of rows, 45 and not 90, so the second build replaced the first
  // instead of adding to it.
  EXPECT_EQ(snapshot.rowCount(), job.rows.size());
  EXPECT_EQ(TextKalvDb::verify(snapshot, 4, 2), "Kitchen 1");
  EXPECT_EQ(TextKalvDb::verify(snapshot, 5, 0), "Bold");
}

TEST(TextKalvDb, WorkerBuildsOnceAndPublishes) {
  test::TempDir dir;
  const std::filesystem::path target = dir / "texts.kvdb";
  const auto store = TextKalvDb::start(sampleDocument(), target);
  ASSERT_NE(store, nullptr);
  // start only prepares the job. Nothing is built until launchWorker is called, so the store
  // cannot be ready yet.
  EXPECT_FALSE(store->summary().ready);
  store->launchWorker();
  store->launchWorker();  // the job is gone: nothing to do
  // Wait for the background build, a bounded while at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!store->summary().ready && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const TextKalvDb::Summary summary = store->summary();
  ASSERT_TRUE(summary.ready);
  EXPECT_EQ(summary.textItems, 4u);
  EXPECT_EQ(store->path(), target);
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(TextKalvDb, VerifyReassemblesAnyRowOrderAndNamesEachFault) {
  test::TempDir dir;
  const std::string text = "ABCDEFGHIJKLMNOPQRS";  // three words
  // Packs word k as collection does, with byte b in bits 8b and up. The 19 characters fill two
  // words and three bytes of the third, and the bounds test leaves the rest zero. The cast to
  // unsigned char keeps a byte above 0x7F from being sign-extended over the higher bytes.
  const auto word = [&](std::uint64_t k) {
    std::uint64_t value = 0;
    for (std::size_t b = 0; b < 8 && 8 * k + b < text.size(); ++b)
      value |= std::uint64_t{static_cast<unsigned char>(text[8 * k + b])} << (8 * b);
    return Row{1, 0, 16 + k, value};
  };
  const Row length{1, 0, 0, text.size()};
  const Row digest{1, 0, 2, fnv1a64(text)};
  // Same entity but another slot, with a content field far beyond the text. If verify selected
  // rows by entity alone, this word would spoil the result.
  const Row otherSlot{1, 1, 16 + 5, 99};
  // The missing and the duplicate word fail differently. Two words are fewer than the three that
  // 19 bytes need, while the duplicate case has three rows, so its count fits and only the
  // repeated field 16 gives it away.
  const struct {
    const char* name;
    std::vector<Row> rows;
    std::string error;
  } cases[] = {
      {"reversed", {word(2), otherSlot, word(0), digest, word(1), length}, ""},
      {"missing word", {length, digest, word(0), word(2)}, "incomplete text chunks"},
      {"duplicate word", {length, digest, word(0), word(0), word(2)}, "noncontiguous text chunks"},
      {"no digest", {length, word(0), word(1), word(2)}, "no complete text record"},
      {"no length", {digest, word(0), word(1), word(2)}, "no complete text record"},
      {"wrong digest",
       {length, Row{1, 0, 2, fnv1a64(text) ^ 1}, word(0), word(1), word(2)},
       "text content digest mismatch"},
      {"other entity", {Row{2, 0, 0, 0}}, "no complete text record"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a database of its own, since rows committed by an earlier case would otherwise
    // be in the snapshot too.
    kalvdb::Database database = kalvdb::open(dir / ("case-" + std::to_string(index++)),
                                             TextKalvDb::schema(), kTextCacheCapacity);
    kalvdb::Transaction transaction = database.begin();
    for (const Row& row : c.rows)
      transaction.append({row.entity, row.slot, row.field, row.data});
    transaction.commit();
    const kalvdb::Snapshot snapshot = database.snapshot();
    std::string error;
    std::string result;
    try {
      result = TextKalvDb::verify(snapshot, 1, 0);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(result, text);
    }
  }
}

}  // namespace
}  // namespace kv::storage
