// An open column database: one table in one file, one writer transaction at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "kalvdb/schema.h"
#include "kalvdb/snapshot.h"
#include "kalvdb/transaction.h"

namespace kalvdb {

namespace detail {
class Core;
}

// Copies share one open database; it closes when the last copy and transaction are gone.
// A default-constructed or moved-from handle refers to none: begin and snapshot throw
// logic_error "database is not open".
class Database {
 public:
  Database() = default;
  explicit Database(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

  // Opens the single write transaction; throws runtime_error "another transaction is active"
  // at once, never waiting, while another one lives.
  Transaction begin();

  // The published state; never waits for the writer.
  Snapshot snapshot() const;

  const std::shared_ptr<detail::Core>& core() const { return core_; }

 private:
  std::shared_ptr<detail::Core> core_;
};

// Opens or creates the database at the path. An empty schema accepts the stored one; a
// non-empty one must equal it. Failures are thrown.
Database open(const std::filesystem::path& path, std::vector<ColumnSpec> schema,
              std::uint64_t cacheCapacity);

}  // namespace kalvdb
