/*
 * Lets one writer at a time change a private copy of the published state and swap it in at commit.
 * Database::begin takes the writer mutex and copies the state; append then writes into chunks the
 * transaction owns, copying a shared one before its first write, and logs the rows for the
 * journal. commit makes the change durable, by a journal record or a full checkpoint, before it
 * publishes. A row log or touched-row list that outgrows its limit is dropped whole, and commit
 * then takes the more complete path.
 */
#include "kalvdb/transaction.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "kalvdb/database.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/result_cache.h"
#include "kalvdb/internal/mutation.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/storage/checkpoint.h"
#include "kalvdb/storage/journal.h"

namespace kalvdb {

struct Transaction::Impl {
  // Declared before the lock so the lock is released while the core still exists.
  Database database;
  std::unique_lock<std::mutex> writerLock;
  std::shared_ptr<detail::State> working;
  // Chunks this transaction created or copied, by index; the same pointers stand in
  // working->chunks, so a write through one is seen through the other.
  std::unordered_map<std::uint64_t, std::shared_ptr<detail::Chunk>> ownedChunks;
  std::vector<std::uint64_t> touchedRows;
  bool trackRows = true;
  std::vector<detail::Mutation> mutations;
  bool journalMutations = true;
  std::uint64_t mutationBytes = 0;
  std::uint64_t appendedRows = 0;
  bool open = true;
};

Transaction::Transaction() = default;
// Defined here, where Impl is complete, as unique_ptr needs to delete it. Destroying an
// uncommitted transaction drops the working state and frees the writer lock, with nothing
// published.
Transaction::~Transaction() = default;
Transaction::Transaction(Transaction&& other) noexcept = default;
Transaction& Transaction::operator=(Transaction&& other) noexcept = default;
Transaction::Transaction(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Transaction Database::begin() {
  if (!core_) throw std::logic_error("database is not open");
  auto impl = std::make_unique<Transaction::Impl>();
  impl->database = *this;
  // A second writer gets an exception at once instead of waiting.
  impl->writerLock = std::unique_lock(core_->writerMutex, std::try_to_lock);
  if (!impl->writerLock.owns_lock()) throw std::runtime_error("another transaction is active");
  const std::shared_ptr<const detail::State> published = core_->load();
  // The copy shares its chunks with the published state; writableChunk separates them one at a
  // time when they are written.
  auto working = std::make_shared<detail::State>(*published);
  // Derived metadata and cached results belong to the published rows, so the working state starts
  // without them.
  working->derived.reset();
  working->cache = std::make_shared<detail::Cache>(core_->cacheCapacity);
  impl->working = std::move(working);
  return Transaction(std::move(impl));
}

std::uint64_t Transaction::append(const std::vector<Value>& row) {
  if (!impl_ || !impl_->open) throw std::logic_error("transaction is closed");
  detail::State& working = *impl_->working;
  if (row.size() != working.columns.size()) throw std::invalid_argument("row width mismatch");
  for (std::size_t c = 0; c < row.size(); ++c) {
    // The variant index is compared with the enum value, so the alternatives of Value and the
    // enumerators of ColumnType must keep the same order.
    if (row[c].valueless_by_exception() ||
        row[c].index() != static_cast<std::size_t>(working.columns[c].type)) {
      throw std::invalid_argument("column type mismatch");
    }
  }
  const std::uint64_t chunkIndex = working.rowCount >> detail::kChunkShift;
  // The index equals the chunk count exactly when all existing chunks are full, or when there are
  // none yet.
  if (chunkIndex == working.chunks.size()) {
    auto chunk = detail::makeEmptyChunk(working.columns);
    impl_->ownedChunks.emplace(chunkIndex, chunk);
    try {
      working.chunks.push_back(std::move(chunk));
    } catch (...) {
      // Without this, ownedChunks would keep a chunk that the working state does not have, and a
      // retried append would find it.
      impl_->ownedChunks.erase(chunkIndex);
      throw;
    }
  }
  detail::Chunk& chunk = *writableChunk(chunkIndex);
  detail::reserveFullChunk(chunk);
  for (std::size_t c = 0; c < row.size(); ++c) {
    std::visit(
        [&](auto& values) {
          using T = typename std::decay_t<decltype(values)>::value_type;
          values.push_back(std::get<T>(row[c]));
        },
        chunk.values[c]);
  }
  chunk.live.push_back(1);
  ++working.liveCount;
  ++impl_->appendedRows;
  // The id is the row's position, so ids are consecutive and continue from the published row
  // count.
  const std::uint64_t id = working.rowCount++;
  trackRow(id);
  // Checked here as well as in recordMutation, to save copying the row once logging has been given
  // up.
  if (impl_->journalMutations) {
    detail::Mutation mutation;
    mutation.kind = detail::MutationKind::Append;
    mutation.row = id;
    mutation.values = row;
    recordMutation(std::move(mutation));
  }
  return id;
}

std::shared_ptr<detail::Chunk> Transaction::writableChunk(std::uint64_t index) {
  const auto owned = impl_->ownedChunks.find(index);
  if (owned != impl_->ownedChunks.end()) return owned->second;
  detail::State& working = *impl_->working;
  if (index >= working.chunks.size()) throw std::out_of_range("invalid vector subscript");
  // Published chunks are shared with readers and are never written: copy first.
  auto copy = std::make_shared<detail::Chunk>(*working.chunks[index]);
  impl_->ownedChunks.emplace(index, copy);
  working.chunks[index] = copy;
  return copy;
}

void Transaction::trackRow(std::uint64_t row) {
  if (!impl_->trackRows) return;
  if (impl_->touchedRows.size() < kMaxTrackedRows) {
    impl_->touchedRows.push_back(row);
    return;
  }
  // Swapping with an empty vector releases the memory, which clear would keep. From here on commit
  // builds its metadata without a parent.
  std::vector<std::uint64_t>().swap(impl_->touchedRows);
  impl_->trackRows = false;
}

void Transaction::recordMutation(detail::Mutation mutation) {
  if (!impl_->journalMutations) return;
  const std::uint64_t estimate = detail::journalEstimate(mutation);
  if (impl_->mutations.size() < kMaxLoggedMutations &&
      impl_->mutationBytes + estimate <= kMaxLoggedMutationBytes) {
    impl_->mutations.push_back(std::move(mutation));
    impl_->mutationBytes += estimate;
    return;
  }
  // A log with a gap could not be replayed, so the first mutation that does not fit discards all
  // of it, and commit writes a checkpoint instead.
  std::vector<detail::Mutation>().swap(impl_->mutations);
  impl_->journalMutations = false;
  impl_->mutationBytes = 0;
}

void Transaction::commit() {
  if (!impl_ || !impl_->open) throw std::logic_error("transaction is closed");
  detail::Core& core = *impl_->database.core();
  detail::State& working = *impl_->working;
  // One more step from the highest value would wrap around to zero.
  if (working.generation == ~std::uint64_t{0}) throw std::overflow_error("generation exhausted");
  ++working.generation;

  std::vector<std::uint64_t> touchedChunks;
  touchedChunks.reserve(impl_->ownedChunks.size());
  for (const auto& [index, chunk] : impl_->ownedChunks)
    touchedChunks.push_back(index);
  // The map gives its keys in no particular order, so they are sorted for the metadata.
  std::sort(touchedChunks.begin(), touchedChunks.end());
  if (impl_->trackRows) {
    std::sort(impl_->touchedRows.begin(), impl_->touchedRows.end());
    impl_->touchedRows.erase(std::unique(impl_->touchedRows.begin(), impl_->touchedRows.end()),
                             impl_->touchedRows.end());
  }

  // No other commit can run meanwhile, so the published state is the one this copied.
  const std::shared_ptr<detail::DerivedMetadata> previous = core.load()->derived;
  // One percent of the rows, kept between 1 and 100,000: 50 rows allow 1 appended row, 5,000 allow
  // 50, and 20,000,000 allow 100,000 instead of 200,000.
  const std::uint64_t limit =
      std::min<std::uint64_t>(std::max<std::uint64_t>(working.rowCount / 100, 1), 100'000);
  // A small commit links to the previous metadata and lists what changed. A large one, one with
  // untracked rows, or one whose chain has reached the depth limit starts afresh, which bounds the
  // chain.
  if (previous && impl_->trackRows && impl_->appendedRows <= limit &&
      previous->depth < kMaxMetadataDepth) {
    auto metadata = detail::makeFreshMetadata(working.chunks.size(), working.columns.size());
    metadata->parent = previous;
    metadata->touchedChunks = std::move(touchedChunks);
    metadata->touchedRows = impl_->touchedRows;
    metadata->depth = static_cast<std::uint8_t>(previous->depth + 1);
    working.derived = std::move(metadata);
  } else {
    working.derived = detail::makeFreshMetadata(working.chunks.size(), working.columns.size());
  }
  // The first equality filter after a small commit then finds its routes ready.
  detail::refreshRoutesAfterCommit(working);

  try {
    // A record is appended only if the log is complete, no fragment is waiting and the journal is
    // still below the compaction size; otherwise the whole state is saved.
    if (impl_->journalMutations && !core.journalNeedsCheckpoint &&
        journalSize(core) < kJournalCompactionBytes) {
      appendJournalRecord(core, working, impl_->mutations);
    } else {
      saveCheckpoint(core, working);
      // A journal that could not be removed holds only records the checkpoint already has,
      // which replay skips; only a journal with an uncut fragment must still be replaced.
      if (removeJournal(core)) core.journalNeedsCheckpoint = false;
    }
  } catch (...) {
    // The transaction stays open after a failed write, so the generation is put back and another
    // commit would use the same number.
    --working.generation;
    throw;
  }

  // Readers get the new state only after it is on disk, and the lock is released last so that the
  // next begin copies this state.
  core.publish(impl_->working);
  impl_->open = false;
  impl_->writerLock.unlock();
}

}  // namespace kalvdb
