// The "KDBDEL01" journal beside a checkpoint: one checksummed record per journaled commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kalvdb {

namespace detail {
class Core;
struct State;
struct Mutation;
}  // namespace detail

inline constexpr std::string_view kJournalMagic = "KDBDEL01";
inline constexpr std::uint64_t kJournalVersion = 1;

// A record's fixed part: magic, version, length, generation, row count, live count, M, hash.
inline constexpr std::size_t kJournalRecordMinBytes = 64;

std::filesystem::path journalPath(const std::filesystem::path& databasePath);

// The record of a committed state and its mutation log, length and hash included.
std::vector<std::byte> encodeJournalRecord(const detail::State& state,
                                           const std::vector<detail::Mutation>& mutations);

// Encodes the record and appends it to the core's journal. When a failed append leaves bytes
// that cannot be cut off again, the core is told to write a checkpoint at the next commit.
void appendJournalRecord(detail::Core& core, const detail::State& state,
                         const std::vector<detail::Mutation>& mutations);

// Appends the bytes at the end of the journal and flushes them. When the write or the flush
// fails, the journal is cut back to its length before the append; *fragmentLeft reports
// whether that cut failed too.
void appendJournalFile(const std::filesystem::path& path, std::span<const std::byte> bytes,
                       bool* fragmentLeft = nullptr);

// Applies the journal's records newer than the state (just read from its checkpoint) and
// cuts off a torn last record.
void replayJournal(const std::filesystem::path& databasePath, detail::State& state);

// Truncates the journal at the offset and flushes it.
void repairJournalTail(const std::filesystem::path& path, std::uint64_t offset);

// The journal's size in bytes; 0 when it cannot be read (for example when it is missing).
std::uint64_t journalSize(const detail::Core& core);

// Deletes the journal, ignoring errors; true when no journal remains afterwards.
bool removeJournal(const detail::Core& core);

}  // namespace kalvdb
