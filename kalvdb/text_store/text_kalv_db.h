// The texts of an imported DWG drawing, collected at once into rows of 64-bit words with a
// digest per text, and built into a verified column database on a background thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/vec2.h"
#include "kalvdb/schema.h"

namespace kalvdb {
class Snapshot;
}

namespace kv {
struct DwgStagingDocument;
}

namespace kv::storage {

// Limits of one collection; they bound the memory of the rows kept until the build.
inline constexpr std::uint64_t kTextMaxItems = 2'000'000;
inline constexpr std::uint64_t kTextMaxItemBytes = 1'048'576;
inline constexpr std::uint64_t kTextMaxTotalBytes = 134'217'728;
// The build opens its database with this result-cache capacity.
inline constexpr std::uint64_t kTextCacheCapacity = 8'388'608;

class TextKalvDb : public std::enable_shared_from_this<TextKalvDb> {
 public:
  // The field codes of the rows; FirstWord + n holds display-text bytes 8n to 8n+7.
  enum TextField : std::uint64_t {
    Length = 0,
    DigestSourceHash = 1,
    TextHash = 2,
    Kind = 3,
    PointX = 4,
    PointY = 5,
    FirstNumber = 6,
    SecondNumber = 7,
    ThirdNumber = 8,
    Factor = 9,
    FirstWord = 16,
  };

  struct Summary {
    std::uint64_t textItems = 0;
    std::uint64_t textBytes = 0;
    std::uint64_t rows = 0;
    std::uint64_t codePoints = 0;
    bool ready = false;

    friend bool operator==(const Summary&, const Summary&) = default;
  };

  struct Row {
    std::uint64_t entity = 0;
    std::uint64_t slot = 0;
    std::uint64_t field = 0;
    std::uint64_t data = 0;

    friend bool operator==(const Row&, const Row&) = default;
  };

  // The build job: the collected rows, their summary and where the database goes.
  struct Pending {
    std::vector<Row> rows;
    Summary summary;
    std::filesystem::path target;

    // Builds the database beside target as ".building", verifies it and moves it into
    // place through ".previous". False (or an exception) leaves nothing published.
    bool build(const std::filesystem::path& target) const;
  };

  // A new store, ready at once when the drawing has no texts, else holding the build job.
  // Empty when collecting failed. Never throws and never touches the disk.
  static std::shared_ptr<TextKalvDb> start(const DwgStagingDocument& document,
                                           const std::filesystem::path& target);

  // Starts the pending build on a background thread; does nothing without a job. Throws
  // std::system_error when no thread can be started, with the job kept for a later call.
  void launchWorker();

  // The rows of every text item of the staged entities, in entity order; fills summary.
  // Throws on the limits and on invalid UTF-8.
  static std::vector<Row> collectText(const DwgStagingDocument& document, Summary& summary);

  // Appends the rows of one item; an empty display source adds nothing.
  static void appendTextItem(std::vector<Row>& rows, Summary& summary, std::uint64_t entity,
                             std::uint64_t slot, std::string_view displaySource,
                             std::string_view digestSource, bool mtext, std::uint64_t kind,
                             Vec2 point, const double (&numbers)[3], double factor);

  // Reassembles the display text of (entity, slot); throws std::runtime_error on any
  // inconsistency of its rows.
  static std::string verify(const kalvdb::Snapshot& snapshot, std::uint64_t entity,
                            std::uint64_t slot);

  // "entity", "slot", "field", "data", all unsigned 64-bit.
  static const std::vector<kalvdb::ColumnSpec>& schema();

  Summary summary() const;
  // The published database, empty until a build succeeded.
  std::filesystem::path path() const;

  explicit TextKalvDb(Summary summary);

 private:
  static void runWorker(std::shared_ptr<TextKalvDb> store, std::shared_ptr<Pending> job);

  mutable std::mutex mutex_;
  std::shared_ptr<Pending> pending_;
  std::filesystem::path path_;
  Summary summary_;
};

}  // namespace kv::storage
