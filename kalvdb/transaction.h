// The single write transaction of a database: appends on a private copy, then a durable commit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kalvdb/schema.h"

namespace kalvdb {

class Database;

namespace detail {
struct Chunk;
struct Mutation;
}  // namespace detail

// Most row ids a transaction tracks for carrying derived data over; beyond it, none.
inline constexpr std::size_t kMaxTrackedRows = 100'000;
// Bounds of the mutation log; beyond either the commit writes a checkpoint instead.
inline constexpr std::size_t kMaxLoggedMutations = 100'000;
inline constexpr std::uint64_t kMaxLoggedMutationBytes = 16'777'216;
// Journal size from which a commit compacts everything into a checkpoint.
inline constexpr std::uint64_t kJournalCompactionBytes = 67'108'864;
// Longest chain of carried-over metadata before a commit starts a fresh one.
inline constexpr std::uint8_t kMaxMetadataDepth = 8;

// Move-only; destroying it without a successful commit discards its changes.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&& other) noexcept;

  // Returns the new row's id. Throws logic_error "transaction is closed", invalid_argument
  // "row width mismatch" or "column type mismatch"; nothing changes on failure.
  std::uint64_t append(const std::vector<Value>& row);

  // Makes the changes durable (journal record or checkpoint), then publishes them. On failure
  // the transaction stays open with its changes and nothing is published.
  void commit();

 private:
  friend class Database;
  struct Impl;
  explicit Transaction(std::unique_ptr<Impl> impl);

  std::shared_ptr<detail::Chunk> writableChunk(std::uint64_t index);
  void trackRow(std::uint64_t row);
  void recordMutation(detail::Mutation mutation);

  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvdb
