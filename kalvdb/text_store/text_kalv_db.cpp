// Collecting the texts of staged entities into rows, the background build of the database
// beside its target with verification and rotation, and reassembly of one text from rows.
#include "kalvdb/text_store/text_kalv_db.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/hash/fnv1a.h"
#include "dwg/staging/dwg_staging_document.h"
#include "kalvdb/database.h"
#include "kalvdb/snapshot.h"
#include "kalvdb/text_store/internal/text_store_workers.h"
#include "kalvdb/transaction.h"
#include "platform/process/thread_priority.h"
#include "text/display_text.h"

namespace kv::storage {

namespace {

constexpr std::uint64_t kKindText = 6;
constexpr std::uint64_t kKindMText = 7;
constexpr std::uint64_t kKindInsert = 8;
constexpr std::uint64_t kKindDimension = 12;
// Stored in the Kind row of insert attributes; collectText does not compare entity types with it.
constexpr std::uint64_t kKindAttribute = 32;
constexpr double kTextFactor = 1.2;
constexpr double kAttributeFactor = 1.0;
// The files of one database, which are removed and moved together as a set, in this order.
constexpr const char* kSideSuffixes[] = {"", ".journal", ".pending", ".lock"};

std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path result = path;
  result += suffix;
  return result;
}

// A missing file is no error, and a removal that fails is passed over silently.
void removeSet(const std::filesystem::path& base) {
  std::error_code ignored;
  for (const char* suffix : kSideSuffixes)
    std::filesystem::remove(withSuffix(base, suffix), ignored);
}

// Moves every existing file of the set at from to the same suffix at to.
bool moveSet(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const char* suffix : kSideSuffixes) {
    const std::filesystem::path source = withSuffix(from, suffix);
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone is still moved.
    // Files that do not exist are skipped, since a set need not be complete.
    if (!std::filesystem::exists(std::filesystem::symlink_status(source, error))) continue;
    std::filesystem::rename(source, withSuffix(to, suffix), error);
    if (error) return false;
  }
  return true;
}

// Counts the bytes that do not continue a UTF-8 sequence: "é" is C3 A9, and only C3 is counted.
// This needs valid UTF-8, which appendTextItem has checked by then.
std::uint64_t codePointCount(std::string_view text) {
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

TextKalvDb::TextKalvDb(Summary summary) : summary_(summary) {}

// The column order is a contract: build fills cells 0 to 3 and verify reads columns 0 to 3 by
// position.
const std::vector<kalvdb::ColumnSpec>& TextKalvDb::schema() {
  static const std::vector<kalvdb::ColumnSpec> columns = {
      {"entity", kalvdb::ColumnType::UInt64},
      {"slot", kalvdb::ColumnType::UInt64},
      {"field", kalvdb::ColumnType::UInt64},
      {"data", kalvdb::ColumnType::UInt64},
  };
  return columns;
}

// One item becomes ten fixed rows plus one row for each started group of eight text bytes, so 11
// bytes give 10 + 2 = 12 rows. The summary grows only after all rows are added. A source that is
// not empty but projects to an empty text still counts as an item and gets its ten rows.
void TextKalvDb::appendTextItem(std::vector<Row>& rows, Summary& summary, std::uint64_t entity,
                                std::uint64_t slot, std::string_view displaySource,
                                std::string_view digestSource, bool mtext, std::uint64_t kind,
                                Vec2 point, const double (&numbers)[3], double factor) {
  if (displaySource.empty()) return;
  if (summary.textItems >= kTextMaxItems) throw std::length_error("text item limit exceeded");
  // The source is measured before the projection, so oversized input is refused before any work is
  // spent on it.
  if (displaySource.size() > kTextMaxItemBytes ||
      summary.textBytes + displaySource.size() > kTextMaxTotalBytes)
    throw std::length_error("text data limit exceeded");
  const DisplayText display = prepareDisplayText(displaySource, mtext);
  if (!display.valid) throw std::runtime_error("invalid UTF-8 in source annotation");
  const std::string& text = display.text;
  // The projected text can differ in length from its source and is what gets stored and counted,
  // so the limits are applied again.
  if (text.size() > kTextMaxItemBytes || summary.textBytes + text.size() > kTextMaxTotalBytes)
    throw std::length_error("projected text limit exceeded");

  const auto add = [&](std::uint64_t field, std::uint64_t data) {
    rows.push_back({entity, slot, field, data});
  };
  add(Length, text.size());
  // This hashes the companion string that collectText passes, a font, dimension style or attribute
  // tag, and not the text itself.
  add(DigestSourceHash, fnv1a64(digestSource));
  add(TextHash, fnv1a64(text));
  add(Kind, kind);
  // Doubles are stored as their exact bit patterns, since the data column holds unsigned 64-bit
  // words.
  add(PointX, std::bit_cast<std::uint64_t>(point.x));
  add(PointY, std::bit_cast<std::uint64_t>(point.y));
  add(FirstNumber, std::bit_cast<std::uint64_t>(numbers[0]));
  add(SecondNumber, std::bit_cast<std::uint64_t>(numbers[1]));
  add(ThirdNumber, std::bit_cast<std::uint64_t>(numbers[2]));
  add(Factor, std::bit_cast<std::uint64_t>(factor));
  // Bytes are packed with the first in the lowest position: "ABCDEFGHI" puts A to H in field 16
  // and I, as 0x49, in field 17. The unused high bytes of the last word stay zero, and the Length
  // row tells where the text ends.
  for (std::size_t at = 0, word = 0; at < text.size(); at += 8, ++word) {
    std::uint64_t value = 0;
    for (std::size_t b = 0; b < 8 && at + b < text.size(); ++b)
      value |= std::uint64_t{static_cast<unsigned char>(text[at + b])} << (8 * b);
    add(FirstWord + word, value);
  }
  summary.textItems += 1;
  summary.textBytes += text.size();
  summary.codePoints += codePointCount(text);
}

// The entity number is the index in document.entities. Slot 0 is the entity's own text and
// attributes start at slot 1, so (entity, slot) identifies one text, as verify expects.
std::vector<TextKalvDb::Row> TextKalvDb::collectText(const DwgStagingDocument& document,
                                                     Summary& summary) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < document.entities.size(); ++i) {
    const DwgStagedEntity& entity = document.entities[i];
    const double numbers[3] = {entity.height, entity.rotation, entity.width};
    switch (entity.type) {
      case kKindText:
      case kKindMText:
        appendTextItem(rows, summary, i, 0, entity.text, entity.font, entity.type == kKindMText,
                       entity.type, entity.firstPoint, numbers, kTextFactor);
        break;
      case kKindDimension:
        appendTextItem(rows, summary, i, 0, entity.textOverride, entity.dimensionStyle, false,
                       kKindDimension, entity.firstPoint, numbers, kTextFactor);
        break;
      case kKindInsert:
        for (std::size_t a = 0; a < entity.attributes.size(); ++a) {
          const DwgStagedAttribute& attribute = entity.attributes[a];
          // An attribute without placement gets a default point and zero numbers instead of
          // whatever its fields hold.
          const Vec2 point = attribute.hasPlacement ? attribute.position : Vec2{};
          const double placement[3] = {attribute.hasPlacement ? attribute.height : 0.0,
                                       attribute.hasPlacement ? attribute.rotation : 0.0,
                                       attribute.hasPlacement ? attribute.widthFactor : 0.0};
          appendTextItem(rows, summary, i, a + 1, attribute.value, attribute.tag, false,
                         kKindAttribute, point, placement, kAttributeFactor);
        }
        break;
      default:
        break;
    }
  }
  summary.rows = rows.size();
  return rows;
}

std::shared_ptr<TextKalvDb> TextKalvDb::start(const DwgStagingDocument& document,
                                              const std::filesystem::path& target) {
  try {
    Summary summary;
    // The rows are collected on the caller's thread and own their data, so the later build does
    // not need the document.
    std::vector<Row> rows = collectText(document, summary);
    auto store = std::make_shared<TextKalvDb>(Summary{});
    std::lock_guard lock(store->mutex_);
    if (rows.empty()) {
      summary.ready = true;
      store->summary_ = summary;
    } else {
      // The counts wait inside the job: until the build succeeds, summary() returns zeros with
      // ready false.
      store->pending_ = std::make_shared<Pending>(Pending{std::move(rows), summary, target});
    }
    return store;
  } catch (...) {
    // Exceeded limits and invalid UTF-8 end here too, so the caller sees a null pointer without
    // the reason.
    return nullptr;
  }
}

void TextKalvDb::launchWorker() {
  // Throws std::bad_weak_ptr before the job is touched when no shared pointer owns us.
  std::shared_ptr<TextKalvDb> self = shared_from_this();
  std::shared_ptr<Pending> job;
  {
    std::lock_guard lock(mutex_);
    // Taking the job under the lock means that two simultaneous calls cannot both start it.
    job = std::move(pending_);
    pending_.reset();
  }
  if (!job) return;
  try {
    // The captured self keeps the store alive until the worker ends, even if every other owner
    // lets go.
    internal::startTextStoreWorker([self, job] { runWorker(self, job); });
  } catch (...) {
    // Put the job back so that a later call can still build it.
    std::lock_guard lock(mutex_);
    // The lambda captured a copy of the pointer, so job still refers to the rows here.
    pending_ = std::move(job);
    throw;
  }
}

void TextKalvDb::runWorker(std::shared_ptr<TextKalvDb> store, std::shared_ptr<Pending> job) {
  platform::lowerCurrentThreadPriority();
  try {
    if (job->build(job->target)) {
      // Path and summary change under one lock, so a reader who sees ready as true then gets the
      // published path.
      std::lock_guard lock(store->mutex_);
      store->path_ = job->target;
      store->summary_ = job->summary;
      store->summary_.ready = true;
    }
  } catch (...) {
    // A failed build publishes nothing; the store stays not ready.
  }
}

// Writes all rows in one transaction to a side location, checks them, and then swaps file sets by
// renaming. Until the first move the existing database at target is untouched.
bool TextKalvDb::Pending::build(const std::filesystem::path& target) const {
  std::error_code error;
  // A bare file name has no parent folder to create.
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return false;
  }
  const std::filesystem::path building = withSuffix(target, ".building");
  // Leftovers of an interrupted build would otherwise be opened as an existing database.
  removeSet(building);
  {
    // The inner block destroys the snapshot, transaction and database before the files they use
    // are renamed.
    kalvdb::Database database = kalvdb::open(building, schema(), kTextCacheCapacity);
    kalvdb::Transaction transaction = database.begin();
    std::vector<kalvdb::Value> cells(4);
    for (const Row& row : rows) {
      // The exception leaves before commit, so none of the rows are published, and runWorker
      // catches it.
      if (internal::textStoreWorkersStopping())
        throw std::runtime_error("text store build stopped at exit");
      cells[0] = row.entity;
      cells[1] = row.slot;
      cells[2] = row.field;
      cells[3] = row.data;
      transaction.append(cells);
    }
    transaction.commit();
    const kalvdb::Snapshot snapshot = database.snapshot();
    if (snapshot.rowCount() != rows.size()) return false;
    // The row count covers the whole database, while the content check reassembles just the first
    // text as a sample.
    if (!rows.empty()) verify(snapshot, rows.front().entity, rows.front().slot);
  }
  const std::filesystem::path previous = withSuffix(target, ".previous");
  removeSet(previous);
  // The old set moves aside first to free the names, and is deleted only once the new set is in
  // place.
  if (!moveSet(target, previous)) return false;
  if (!moveSet(building, target)) return false;
  removeSet(previous);
  return true;
}

// Row order is not relied on: the fields are gathered by code, the words sorted by index, and the
// result compared with the stored hash.
std::string TextKalvDb::verify(const kalvdb::Snapshot& snapshot, std::uint64_t entity,
                               std::uint64_t slot) {
  const std::vector<std::uint64_t> found =
      snapshot.filter(0, kalvdb::Compare::Equal, kalvdb::Value(entity));
  if (found.empty()) throw std::runtime_error("no complete text record");
  bool haveLength = false;
  bool haveDigest = false;
  std::uint64_t length = 0;
  std::uint64_t digest = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> words;
  for (std::uint64_t row : found) {
    // The filter matches the entity alone, so rows of an insert's other attributes have to be
    // skipped here.
    if (std::get<std::uint64_t>(snapshot.get(row, 1)) != slot) continue;
    const std::uint64_t field = std::get<std::uint64_t>(snapshot.get(row, 2));
    const std::uint64_t data = std::get<std::uint64_t>(snapshot.get(row, 3));
    if (field == Length) {
      length = data;
      haveLength = true;
    } else if (field == TextHash) {
      digest = data;
      haveDigest = true;
    } else if (field >= FirstWord) {
      words.emplace_back(field - FirstWord, data);
    }
  }
  // The length is bounded before it is used to size the string, which also keeps length + 7 from
  // overflowing.
  if (!haveLength || length > kTextMaxItemBytes || !haveDigest)
    throw std::runtime_error("no complete text record");
  // The division rounds up: 17 bytes need (17 + 7) / 8 = 3 words, and an empty text needs none.
  if (words.size() != (length + 7) / 8) throw std::runtime_error("incomplete text chunks");
  std::sort(words.begin(), words.end());
  for (std::size_t k = 0; k < words.size(); ++k) {
    // With the count already right, this finds both gaps and duplicates: indexes 0, 1, 1 fail at k
    // = 2.
    if (words[k].first != k) throw std::runtime_error("noncontiguous text chunks");
  }
  std::string text(length, '\0');
  // Undoes the packing of appendTextItem: byte 9 comes from word 1, shifted right by 8 bits.
  for (std::size_t at = 0; at < length; ++at)
    text[at] = static_cast<char>(words[at / 8].second >> (8 * (at % 8)));
  if (fnv1a64(text) != digest) throw std::runtime_error("text content digest mismatch");
  return text;
}

TextKalvDb::Summary TextKalvDb::summary() const {
  // The worker may be publishing at this moment, so a copy is taken under the lock.
  std::lock_guard lock(mutex_);
  return summary_;
}

std::filesystem::path TextKalvDb::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace kv::storage
