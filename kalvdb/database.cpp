#include "kalvdb/database.h"

#include <stdexcept>
#include <system_error>

#include "kalvdb/internal/state.h"
#include "kalvdb/storage/checkpoint.h"
#include "kalvdb/storage/journal.h"

namespace kalvdb {
namespace {

void validateNewSchema(const std::vector<ColumnSpec>& schema) {
  if (schema.empty() || schema.size() > kMaxColumns) {
    throw std::invalid_argument("schema requires 1..1024 columns");
  }
  for (std::size_t c = 0; c < schema.size(); ++c) {
    const ColumnSpec& column = schema[c];
    bool bad = column.name.empty() || column.name.size() > kMaxColumnNameBytes ||
               static_cast<std::uint8_t>(column.type) > 2;
    for (std::size_t earlier = 0; earlier < c && !bad; ++earlier) {
      bad = schema[earlier].name == column.name;
    }
    if (bad) throw std::invalid_argument("invalid or duplicate field");
  }
}

}  // namespace

Snapshot Database::snapshot() const {
  if (!core_) throw std::logic_error("database is not open");
  return Snapshot(core_->load());
}

Database open(const std::filesystem::path& path, std::vector<ColumnSpec> schema,
              std::uint64_t cacheCapacity) {
  if (path.empty()) throw std::invalid_argument("empty database path");
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error) throw std::filesystem::filesystem_error("weakly_canonical", path, error);

  auto core = std::make_shared<detail::Core>(std::move(canonical), cacheCapacity);
  const bool exists = std::filesystem::exists(core->path, error);
  if (error) throw std::filesystem::filesystem_error("exists", core->path, error);

  if (exists) {
    std::shared_ptr<detail::State> state = readCheckpoint(core->path, cacheCapacity);
    if (!schema.empty() && schema != state->columns) {
      throw std::invalid_argument("schema mismatch");
    }
    core->publish(std::move(state));
    return Database(std::move(core));
  }

  validateNewSchema(schema);
  // A journal left by an earlier database at this path would be replayed into the new one at
  // its next open: it goes before the checkpoint is written, and a create that cannot remove
  // it fails instead of leaving it beside a fresh checkpoint.
  std::filesystem::remove(journalPath(core->path), error);
  if (error) throw std::system_error(error, "remove journal");
  auto state = std::make_shared<detail::State>();
  state->columns = std::move(schema);
  detail::attachFreshDerivedData(*state, cacheCapacity);
  saveCheckpoint(*core, *state);
  core->publish(std::move(state));
  return Database(std::move(core));
}

}  // namespace kalvdb
