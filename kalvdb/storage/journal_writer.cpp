// Encoding and appending of journal records, and the journal's path, size and removal.
#include "kalvdb/storage/journal.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "kalvdb/internal/mutation.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/storage/checkpoint.h"
#include "kalvdb/storage/system_error.h"
#include "platform/fs/file_handle.h"
#include "platform/fs/sync.h"

namespace kalvdb {
namespace {}  // namespace

// The suffix is added to the whole name and does not replace an extension: "plan.db" gives
// "plan.db.journal".
std::filesystem::path journalPath(const std::filesystem::path& databasePath) {
  std::filesystem::path journal = databasePath;
  journal += ".journal";
  return journal;
}

// The first pass validates and adds up the size, the second writes through an unchecked pointer,
// so both must count the same bytes for every mutation kind. An append to four columns takes 16 +
// 32 = 48 bytes, an update 16 + 16 = 32, and a mutation of another kind just 16.
std::vector<std::byte> encodeJournalRecord(const detail::State& state,
                                           const std::vector<detail::Mutation>& mutations) {
  // Checked and sized in one pass, then written in place: records reach 16 MiB.
  std::size_t size = kJournalRecordMinBytes;
  for (const detail::Mutation& mutation : mutations) {
    size += 16;
    if (mutation.kind == detail::MutationKind::Append) {
      if (mutation.values.size() != state.columns.size()) {
        throw std::runtime_error("journal append width mismatch");
      }
      size += 8 * mutation.values.size();
    } else if (mutation.kind == detail::MutationKind::Update) {
      if (mutation.column >= state.columns.size()) {
        throw std::runtime_error("journal update column mismatch");
      }
      size += 16;
    }
  }
  std::vector<std::byte> out(size);
  std::byte* at = out.data();
  const auto put = [&at](std::uint64_t value) {
    kv::storeU64Le(at, value);
    at += 8;
  };
  // The pointer advances by eight bytes whatever the magic's length, so the magic has to fill
  // exactly one word. With the six words after it the header takes 56 bytes, and the closing hash
  // makes 64, which kJournalRecordMinBytes must cover.
  std::memcpy(at, kJournalMagic.data(), kJournalMagic.size());
  at += 8;
  put(kJournalVersion);
  put(size);
  // Generation and counts come from the state as it is after the mutations; commit raises the
  // generation before it gets here.
  put(state.generation);
  put(state.rowCount);
  put(state.liveCount);
  put(mutations.size());
  for (const detail::Mutation& mutation : mutations) {
    put(static_cast<std::uint64_t>(mutation.kind));
    put(mutation.row);
    if (mutation.kind == detail::MutationKind::Append) {
      for (const Value& value : mutation.values)
        put(valueBits(value));
    } else if (mutation.kind == detail::MutationKind::Update) {
      put(mutation.column);
      put(valueBits(mutation.value));
    }
  }
  // The hash covers everything before its own eight bytes, the size word included, so it has to be
  // written last.
  put(kv::fnv1a64(std::span(out).first(size - 8)));
  return out;
}

void appendJournalRecord(detail::Core& core, const detail::State& state,
                         const std::vector<detail::Mutation>& mutations) {
  // Encoding comes before the file is opened, so a width or column mismatch throws with the
  // journal untouched.
  const std::vector<std::byte> record = encodeJournalRecord(state, mutations);
  bool fragmentLeft = false;
  try {
    appendJournalFile(journalPath(core.path), record, &fragmentLeft);
  } catch (...) {
    // The flag outlives this call: it makes the next commit write a checkpoint instead of
    // appending behind the fragment.
    if (fragmentLeft) core.journalNeedsCheckpoint = true;
    throw;
  }
}

void appendJournalFile(const std::filesystem::path& path, std::span<const std::byte> bytes,
                       bool* fragmentLeft) {
  kv::platform::FileHandle file;
  if (!file.open(path, kv::platform::FileHandle::Mode::CreateOrOpen)) {
    throwLastError("open journal");
  }
  std::uint64_t start = 0;
  // The end offset is also the length that a failed append is cut back to.
  if (!file.seekToEnd(&start)) throwLastError("seek journal");
  // A journal just created must have a durable folder entry before its first record counts.
  if (start == 0 && !kv::platform::syncFolder(kv::platform::parentFolderOf(path))) {
    throwLastError("flush journal");
  }
  // A partial record left behind would make every later record unreadable, and a record
  // whose commit reported failure must not come back at the next open: cut back to the
  // length before this append.
  const auto fail = [&](const char* message) {
    // Truncating and syncing can change errno, so the error of the failed write is saved first.
    const int error = errno;
    // The cut counts only once it is synced too; otherwise the caller is told that a fragment may
    // remain.
    const bool cut = file.truncate(start) && file.sync();
    if (fragmentLeft) *fragmentLeft = !cut;
    file.close();
    throwSystemError(error, message);
  };
  if (!file.writeAll(bytes, kMaxWritePiece)) fail("write journal");
  if (!file.sync()) fail("flush journal");
  file.close();
}

std::uint64_t journalSize(const detail::Core& core) {
  std::uint64_t size = 0;
  // An unreadable size counts as zero, so commit then still chooses the append, which reports its
  // own error.
  if (!kv::platform::fileSize(journalPath(core.path), &size)) return 0;
  return size;
}

bool removeJournal(const detail::Core& core) {
  const std::filesystem::path path = journalPath(core.path);
  std::error_code error;
  std::filesystem::remove(path, error);
  // Removing a file that does not exist sets no error, so a missing journal counts as removed.
  if (!error) return true;
  std::error_code existsError;
  // After a failed removal the answer is true only if the file is known to be gone; a failed check
  // gives false.
  return !std::filesystem::exists(path, existsError) && !existsError;
}

}  // namespace kalvdb
