// Replay of the journal into a state read from its checkpoint, and repair of a torn tail.
#include "kalvdb/storage/journal.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "kalvdb/internal/mutation.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/storage/byte_reader.h"
#include "kalvdb/storage/mapped_file.h"
#include "kalvdb/storage/system_error.h"
#include "platform/fs/file_handle.h"

namespace kalvdb {
namespace {

// The offset must not exceed the size, because the unsigned subtraction would wrap around.
bool magicAt(std::span<const std::byte> bytes, std::size_t offset) {
  return bytes.size() - offset >= kJournalMagic.size() &&
         std::memcmp(bytes.data() + offset, kJournalMagic.data(), kJournalMagic.size()) == 0;
}

// A complete record with a matching hash starting exactly at the offset.
bool validRecordAt(std::span<const std::byte> bytes, std::size_t offset) {
  if (bytes.size() - offset < kJournalRecordMinBytes || !magicAt(bytes, offset)) return false;
  const std::byte* record = bytes.data() + offset;
  const std::uint64_t length = kv::loadU64Le(record + 16);
  // The length comes from the file, so it is bounded on both sides before it is used to find the
  // hash.
  if (kv::loadU64Le(record + 8) != kJournalVersion || length < kJournalRecordMinBytes ||
      length > bytes.size() - offset) {
    return false;
  }
  const auto body = bytes.subspan(offset, static_cast<std::size_t>(length) - 8);
  return kv::fnv1a64(body) == kv::loadU64Le(record + length - 8);
}

// A crash tears only the last record. When an intact record still follows the place where
// reading stopped, the damage is in the middle of the journal: cutting there would silently
// drop committed work, so the open is refused instead.
void refuseIfRecordFollows(std::span<const std::byte> bytes, std::size_t from) {
  // The search moves byte by byte because the length of a damaged record cannot tell where the
  // next one starts. The place where reading stopped is itself skipped, having been judged
  // already.
  for (std::size_t at = from + 1; at + kJournalRecordMinBytes <= bytes.size(); ++at) {
    if (validRecordAt(bytes, at)) throw std::runtime_error("journal checksum mismatch");
  }
}

// Row ids are dense: an append must name exactly the next id. If chunks held 4 rows, row 9 would
// go to chunk 2, slot 1, and that chunk would have to hold one row already.
void appendRow(detail::State& state, std::uint64_t row, ByteReader& reader) {
  if (row != state.rowCount) throw std::runtime_error("journal append row mismatch");
  const std::uint64_t chunkIndex = row >> detail::kChunkShift;
  // The row is the first of a new chunk when its index is one past the last chunk.
  if (chunkIndex == state.chunks.size()) {
    state.chunks.push_back(detail::makeEmptyChunk(state.columns));
  } else if (chunkIndex > state.chunks.size()) {
    throw std::runtime_error("journal append chunk gap");
  }
  detail::Chunk& chunk = *state.chunks[chunkIndex];
  if (chunk.live.size() != (row & (detail::kChunkRows - 1))) {
    throw std::runtime_error("journal append offset mismatch");
  }
  // Read the whole row before changing the chunk so a short record leaves no ragged columns.
  std::vector<std::uint64_t> bits(state.columns.size());
  for (std::uint64_t& cell : bits)
    cell = reader.readU64();
  for (std::size_t c = 0; c < bits.size(); ++c) {
    std::visit(
        [&](auto& vector) {
          using T = typename std::decay_t<decltype(vector)>::value_type;
          // The get throws if the value's type does not match the column's vector.
          vector.push_back(std::get<T>(valueFromBits(state.columns[c].type, bits[c])));
        },
        chunk.values[c]);
  }
  chunk.live.push_back(1);
  ++state.rowCount;
  ++state.liveCount;
}

void updateCell(detail::State& state, std::uint64_t row, ByteReader& reader) {
  // An update carries two more words after kind and row: the column and the new cell's bits.
  const std::uint64_t column = reader.readU64();
  const std::uint64_t bits = reader.readU64();
  if (row >= state.rowCount || column >= state.columns.size()) {
    throw std::runtime_error("journal update target mismatch");
  }
  const std::uint64_t chunkIndex = row >> detail::kChunkShift;
  const std::uint64_t slot = row & (detail::kChunkRows - 1);
  // The chunk index is tested first, since the later tests dereference that chunk. A deleted row
  // cannot be updated.
  if (chunkIndex >= state.chunks.size() || slot >= state.chunks[chunkIndex]->live.size() ||
      state.chunks[chunkIndex]->live[slot] == 0) {
    throw std::runtime_error("journal update dead row");
  }
  std::visit(
      [&](auto& vector) {
        using T = typename std::decay_t<decltype(vector)>::value_type;
        if (slot >= vector.size()) throw std::out_of_range("invalid vector subscript");
        vector[slot] = std::get<T>(valueFromBits(state.columns[column].type, bits));
      },
      state.chunks[chunkIndex]->values[column]);
}

void eraseRow(detail::State& state, std::uint64_t row) {
  if (row >= state.rowCount) throw std::runtime_error("journal erase target mismatch");
  const std::uint64_t chunkIndex = row >> detail::kChunkShift;
  const std::uint64_t slot = row & (detail::kChunkRows - 1);
  if (chunkIndex >= state.chunks.size() || slot >= state.chunks[chunkIndex]->live.size() ||
      state.chunks[chunkIndex]->live[slot] == 0) {
    throw std::runtime_error("journal erase dead row");
  }
  // Only the mark is cleared. The cells and rowCount stay, so later row ids do not shift, and
  // erasing the same row again is refused above.
  state.chunks[chunkIndex]->live[slot] = 0;
  --state.liveCount;
}

// Applies one verified record whose generation is the state's next.
void applyRecord(detail::State& state, std::span<const std::byte> record) {
  // Leaving the hash out of the reader's range makes a mutation that runs too far fail instead of
  // consuming it.
  const std::span<const std::byte> body = record.first(record.size() - 8);
  ByteReader reader(body);
  // Skips magic, version and length, which the caller has already checked.
  reader.take(24);
  const std::uint64_t generation = reader.readU64();
  const std::uint64_t rowCount = reader.readU64();
  const std::uint64_t liveCount = reader.readU64();
  const std::uint64_t mutationCount = reader.readU64();
  // The count needs no limit of its own: each pass reads at least 16 bytes, so an excessive count
  // ends in the reader's exception.
  for (std::uint64_t m = 0; m < mutationCount; ++m) {
    const std::uint64_t kind = reader.readU64();
    const std::uint64_t row = reader.readU64();
    switch (kind) {
      case static_cast<std::uint64_t>(detail::MutationKind::Append):
        // In a table of 2 columns an append takes 8 * (2 + 2) = 32 bytes, which makes a record
        // with that single mutation 96 bytes long.
        appendRow(state, row, reader);
        break;
      case static_cast<std::uint64_t>(detail::MutationKind::Update):
        updateCell(state, row, reader);
        break;
      case static_cast<std::uint64_t>(detail::MutationKind::Erase):
        eraseRow(state, row);
        break;
      default:
        throw std::runtime_error("invalid journal mutation kind");
    }
  }
  if (reader.remaining() != 0) throw std::runtime_error("journal record payload mismatch");
  // The totals stored at commit time must match those reached by replaying. On a mismatch the
  // state is already changed, so the caller must discard it, as the checkpoint reader does by
  // letting the exception pass.
  if (state.rowCount != rowCount || state.liveCount != liveCount) {
    throw std::runtime_error("journal state checksum mismatch");
  }
  state.generation = generation;
}

}  // namespace

void replayJournal(const std::filesystem::path& databasePath, detail::State& state) {
  const std::filesystem::path path = journalPath(databasePath);
  std::uint64_t size = 0;
  if (!kv::platform::fileSize(path, &size) || size == 0) return;
  MappedFile mapped(path);
  const std::span<const std::byte> bytes = mapped.bytes();
  // Marks the end of the last accepted record throughout, so it is also where the file is cut
  // afterwards.
  std::size_t offset = 0;
  // The loop reads header fields without further checks; this test and the one at its end
  // guarantee a full minimum record each time round.
  if (bytes.size() >= kJournalRecordMinBytes && magicAt(bytes, 0)) {
    while (true) {
      const std::byte* record = bytes.data() + offset;
      const std::uint64_t length = kv::loadU64Le(record + 16);
      // A length below the minimum would also put the hash position inside the header or before
      // the record.
      if (kv::loadU64Le(record + 8) != kJournalVersion || length < kJournalRecordMinBytes) {
        throw std::runtime_error("invalid journal record");
      }
      const std::size_t left = bytes.size() - offset;
      if (length > left) break;  // torn tail
      const auto whole = bytes.subspan(offset, static_cast<std::size_t>(length));
      if (kv::fnv1a64(whole.first(whole.size() - 8)) != kv::loadU64Le(record + length - 8)) {
        // With two 96-byte records, a bad hash in the second has 96 bytes left and counts as torn,
        // so the file is cut to 96. In the first, 192 are left and the open fails.
        if (length == left) break;  // torn tail
        throw std::runtime_error("journal checksum mismatch");
      }
      const std::uint64_t generation = kv::loadU64Le(record + 24);
      // Records the checkpoint already contains are skipped, which happens when a journal outlives
      // the checkpoint that replaced it. At generation 5, records 4 and 5 are passed over, 6 is
      // applied, and 7 in its place would be a gap.
      if (generation > state.generation) {
        if (generation != state.generation + 1) {
          throw std::runtime_error("journal generation gap");
        }
        applyRecord(state, whole);
      }
      offset += static_cast<std::size_t>(length);
      if (bytes.size() - offset < kJournalRecordMinBytes || !magicAt(bytes, offset)) break;
    }
  }
  if (offset < bytes.size()) refuseIfRecordFollows(bytes, offset);
  // The mapping goes first because some systems, Windows among them, refuse to shorten a file that
  // is still mapped.
  mapped.close();
  // With no accepted record the offset is 0 and the journal is emptied.
  if (offset < size) repairJournalTail(path, offset);
}

void repairJournalTail(const std::filesystem::path& path, std::uint64_t offset) {
  kv::platform::FileHandle file;
  if (!file.open(path, kv::platform::FileHandle::Mode::OpenExisting)) {
    throwLastError("open journal for repair");
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    throw std::runtime_error("journal repair offset overflow");
  }
  if (!file.truncate(offset)) throwLastError("truncate journal tail");
  // Later records are appended at the end, so the cut has to be on disk before any of them
  // follows.
  if (!file.sync()) throwLastError("flush repaired journal");
}

}  // namespace kalvdb
