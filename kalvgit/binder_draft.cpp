// Loading, writing and editing the binder draft.
#include "kalvgit/binder_draft.h"

#include <cerrno>
#include <system_error>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::Status;

// Keeps the sheet list in memory and the draft file on disk in step. An edit copies the list,
// changes the copy and passes it to replaceSheets, which has writeSheets save it and adopts it in
// memory only after that succeeds. writeSheets takes a lock folder and compares the file's digest
// with fileChecksum, so a change made by another session is detected rather than overwritten. A
// failed load or write fills recoveryMessage, which blocks unforced edits until a load or a forced
// write succeeds.
enum class DraftFileState { kMissing, kPresent, kUninspectable };

// Follows links; ENOENT and ENOTDIR both mean there is no draft file.
DraftFileState inspectDraftFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    const int code = error.value();
    return code == ENOENT || code == ENOTDIR ? DraftFileState::kMissing
                                             : DraftFileState::kUninspectable;
  }
  // A missing file can also be reported by its type with no error set, so both routes must lead to
  // kMissing.
  return status.type() == std::filesystem::file_type::not_found ? DraftFileState::kMissing
                                                                : DraftFileState::kPresent;
}

// The path itself is a link, or its link status cannot be read.
bool isLinkOrUnreadable(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return error || std::filesystem::is_symlink(status);
}

bool pinsKnownDrawing(const std::filesystem::path& root, const Sheet& sheet) {
  return kalvgit::findCommitFile(root, sheet.commitId, sheet.path).has_value();
}

// The checks a pinned sheet passes alone: shape, field sizes and the immutable snapshot.
Status checkPinnable(const std::filesystem::path& root, const Sheet& sheet) {
  // The form of the id and path is checked first, so the commit lookup further down gets
  // well-formed values.
  if (!isSha256Hex(sheet.commitId) || !kalvgit::internal::isAcceptableRecordPath(sheet.path))
    return Status::failure("Invalid pinned drawing");
  if (sheet.sheetNumber.empty() || sheet.sheetNumber.size() > kMaxSheetNumberBytes ||
      sheet.title.size() > kMaxSheetTitleBytes || sheet.layout.size() > kMaxSheetLayoutBytes ||
      sheet.scale.size() > kMaxSheetScaleBytes)
    return Status::failure("Invalid sheet metadata");
  if (!pinsKnownDrawing(root, sheet))
    return Status::failure("Sheet's immutable drawing snapshot is unavailable");
  return Status::success();
}

// Releases the draft lock folder on every path out of a write.
class DraftLock {
 public:
  // Tries once and does not wait; the caller must ask held() before writing.
  explicit DraftLock(std::filesystem::path folder) : folder_(std::move(folder)) {
    held_ = kalvgit::createLockFolder(folder_);
  }
  ~DraftLock() {
    // Without this test, a writer that failed to get the lock would remove the folder of the
    // session that holds it.
    if (held_) kalvgit::removeLockFolder(folder_);
  }
  // A copy would remove the same lock folder a second time, possibly after another session had
  // taken it.
  DraftLock(const DraftLock&) = delete;
  DraftLock& operator=(const DraftLock&) = delete;
  bool held() const { return held_; }

 private:
  std::filesystem::path folder_;
  bool held_ = false;
};

}  // namespace

// The status of load is not returned; a caller sees a failure in recoveryMessage.
Draft Draft::open(const std::filesystem::path& repositoryRoot) {
  Draft draft(repositoryRoot);
  draft.load();
  return draft;
}

std::filesystem::path Draft::draftPath() const {
  return kalvgit::metadataDir(root) / kDraftFileName;
}

// Success returns from inside the switch, while each failure breaks out to the shared end that
// records recoveryMessage. A failure leaves the sheets in memory untouched.
Status Draft::load() {
  const std::filesystem::path path = draftPath();
  Status failure;
  switch (inspectDraftFile(path)) {
    case DraftFileState::kMissing:
      sheets.clear();
      recoveryMessage.clear();
      // An absent digest means that no file existed, and writeSheets will then expect to find
      // none.
      fileChecksum.reset();
      return Status::success();
    case DraftFileState::kUninspectable:
      failure = Status::failure("Draft cannot be inspected");
      break;
    case DraftFileState::kPresent:
      // Needed because inspectDraftFile follows links and reports a link to an existing file as
      // present.
      if (isLinkOrUnreadable(path)) {
        failure = Status::failure("Symlinked draft forbidden");
        break;
      }
      const std::optional<std::string> content =
          kalvgit::readBoundedRegularFile(path, kDraftReadLimit);
      if (!content) {
        failure = Status::failure("Draft unreadable or too large");
        break;
      }
      // Kept before parsing, so a damaged file can still be replaced by a forced write.
      fileChecksum = sha256Hex(*content);
      DraftText parsed = parseDraftText(*content);
      if (parsed.outcome == DraftText::Outcome::kUnsupportedFormat) {
        failure = Status::failure("Unsupported draft format");
        break;
      }
      // A file is accepted as a whole or not at all: the loop stops at the first sheet whose
      // drawing is not found in its commit.
      bool pinned = parsed.outcome == DraftText::Outcome::kSheets;
      for (std::size_t i = 0; pinned && i < parsed.sheets.size(); ++i)
        pinned = pinsKnownDrawing(root, parsed.sheets[i]);
      if (!pinned) {
        failure = Status::failure("Draft checksum or pinned snapshot invalid");
        break;
      }
      sheets = std::move(parsed.sheets);
      recoveryMessage.clear();
      return Status::success();
  }
  recoveryMessage = failure.message;
  return failure;
}

Status Draft::writeSheets(const std::vector<Sheet>& list) {
  // Taken before the file is inspected and held until return, so no other writer using this lock
  // can slip in between the digest check and the publish.
  const DraftLock lock(kalvgit::metadataDir(root) / kDraftLockName);
  if (!lock.held())
    return Status::failure("Another Binder draft update is active; retry or inspect a stale lock");
  const std::filesystem::path path = draftPath();
  std::optional<std::string> current;
  switch (inspectDraftFile(path)) {
    case DraftFileState::kUninspectable:
      return Status::failure("Binder draft cannot be inspected");
    case DraftFileState::kPresent: {
      if (isLinkOrUnreadable(path)) return Status::failure("Symlinked Binder draft forbidden");
      const std::optional<std::string> content =
          kalvgit::readBoundedRegularFile(path, kDraftReadLimit);
      if (!content) return Status::failure("Existing Binder draft is unreadable");
      current = sha256Hex(*content);
      break;
    }
    case DraftFileState::kMissing:
      break;
  }
  // Compares optionals, so a file that appeared or vanished since the last read or write counts as
  // a change, just like different content. The force flag of replaceSheets does not reach this
  // check.
  if (current != fileChecksum)
    return Status::failure(
        "Binder draft was changed in another session; reopen the repository before editing");
  std::string text = serializeDraft(list);
  // This line covers the text before it. The digest kept in fileChecksum below covers the whole
  // file including this line, because that is what the next comparison hashes.
  text += "checksum " + sha256Hex(text) + '\n';
  Status published = kalvgit::publishMetadataAtomically(path, text, true);
  if (!published.ok) return published;
  fileChecksum = sha256Hex(text);
  return Status::success();
}

// The list is saved first and adopted afterwards, so a failed write keeps the old sheets in
// memory. The failure also blocks the draft, and later edits need a successful load or a forced
// write.
Status Draft::replaceSheets(std::vector<Sheet> list, bool force) {
  if (!force && !recoveryMessage.empty())
    return Status::failure("Binder draft is corrupted: " + recoveryMessage +
                           "; use GITBINDER CLEAR to reset it");
  Status written = writeSheets(list);
  if (!written.ok) {
    recoveryMessage = written.message;
    return written;
  }
  sheets = std::move(list);
  recoveryMessage.clear();
  return Status::success();
}

Status Draft::pinSheet(Sheet sheet) {
  Status pinnable = checkPinnable(root, sheet);
  if (!pinnable.ok) return pinnable;
  if (sheets.size() >= kMaxDraftSheets) return Status::failure("Binder sheet limit exceeded");
  // The path alone decides, so the same drawing cannot be pinned twice even from different
  // commits.
  if (containsPath(sheet.path)) return Status::failure("Sheet already pinned in Binder");
  for (const Sheet& pinned : sheets) {
    if (pinned.sheetNumber == sheet.sheetNumber)
      return Status::failure("Binder sheet number already in use");
  }
  std::vector<Sheet> list = sheets;
  list.push_back(std::move(sheet));
  return replaceSheets(std::move(list), false);
}

Status Draft::pinBatch(const std::vector<Sheet>& batch) {
  if (!recoveryMessage.empty())
    return Status::failure("Binder draft requires recovery: " + recoveryMessage);
  if (batch.empty()) return Status::failure("No new drawings to pin");
  // The batch is tested by itself first, so the sum is formed only for a batch within the limit.
  if (batch.size() > kMaxDraftSheets || sheets.size() + batch.size() > kMaxDraftSheets)
    return Status::failure("Binder sheet limit exceeded");
  std::vector<Sheet> list = sheets;
  for (const Sheet& sheet : batch) {
    if (!checkPinnable(root, sheet).ok)
      return Status::failure("Invalid drawing in batch: " + sheet.path);
    // Compares with the growing copy rather than the draft, which also catches duplicates inside
    // the batch.
    for (const Sheet& earlier : list) {
      if (earlier.path == sheet.path || earlier.sheetNumber == sheet.sheetNumber)
        return Status::failure("Duplicate Binder sheet path or number");
    }
    list.push_back(sheet);
  }
  return replaceSheets(std::move(list), false);
}

bool Draft::removeSheet(std::size_t position) {
  if (position >= sheets.size()) return false;
  std::vector<Sheet> list = sheets;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  return replaceSheets(std::move(list), false).ok;
}

// The target is the sheet's final position. With A B C D, moving 0 to 2 first leaves B C D and
// then gives B C A D; moving 3 to 1 gives A D B C. Inserting at the last position stays valid, as
// the shortened list then ends exactly there.
bool Draft::moveSheet(std::size_t from, std::size_t to) {
  if (from >= sheets.size() || to >= sheets.size()) return false;
  std::vector<Sheet> list = sheets;
  Sheet moved = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return replaceSheets(std::move(list), false).ok;
}

bool Draft::containsPath(std::string_view path) const {
  for (const Sheet& sheet : sheets) {
    if (sheet.path == path) return true;
  }
  return false;
}

}  // namespace kv::drawing_binder
