// GITBINDER: pinning, ordering, sealing, listing, exporting and loading binder sheets from the
// command line, and ADDALL HEAD.
#include <algorithm>
#include <set>

#include "core/hash/hex.h"
#include "core/text/ascii_upper.h"
#include "kalvgit/binder_draft.h"
#include "kalvgit/internal/command_text.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/version_commands.h"

namespace kv::kalvgit {
namespace {

using drawing_binder::Delivery;
using drawing_binder::Draft;
using drawing_binder::Sheet;

// Turns the words of a GITBINDER command into calls on a Draft and turns their outcomes into a
// CommandResult. runBinderCommand matches the subcommand together with the number of words and
// hands over to a helper, which may rely on that count when it indexes the words. The rules about
// sheets and the writing of files lie in Draft; the code here resolves commits, delivery id
// prefixes and destinations first, then words the reply. pinAllCommittedDrawings sits outside the
// unnamed namespace, so other code can call it without going through the command line.
constexpr char kBinderUsage[] =
    "GITBINDER ADD HEAD <relative-file> <sheet-number> <title> [layout] [scale] | ADDALL HEAD | "
    "SHOW | REMOVE <index> | MOVE <from> <to> | SEAL <revision> <title> | LIST | LOAD <id> | "
    "EXPORT <LATEST|id> [absolute-new-folder] | CLEAR";
constexpr char kInvalidArguments[] = "Invalid GITBINDER arguments; enter GITBINDER for syntax";

// Rows of the SHOW and LIST replies; the rest are counted only.
constexpr std::size_t kShownSheets = 8;
constexpr std::size_t kShownDeliveries = 5;
// Characters of an id in replies and folder names.
constexpr std::size_t kShortIdChars = 12;
constexpr std::size_t kExportNonceChars = 8;
// Delivery prefixes are at least this long; a full id is 64.
constexpr std::size_t kMinDeliveryPrefix = 8;
// Separates a prefix from a full id: 8 to 63 characters are looked up as a prefix, while 64 must
// pass isSha256Hex.
constexpr std::size_t kDeliveryIdLength = 64;

std::string decimal(std::uint64_t value) {
  std::string text;
  internal::appendDecimal(text, value);
  return text;
}

// substr clamps the length, so an id shorter than 12 characters comes back whole instead of
// throwing.
std::string shortId(std::string_view id) {
  return std::string(id.substr(0, kShortIdChars));
}

CommandResult fromStatus(const Status& status, std::string success) {
  return status.ok ? CommandResult::succeeded(std::move(success))
                   : CommandResult::failed(status.message);
}

// The deliveries whose id begins with prefix, byte for byte.
std::vector<std::string> deliveriesWithPrefix(const Draft& draft, std::string_view prefix) {
  // Goes through listDeliveries, which reads and verifies the stored records, so a damaged
  // delivery neither matches nor makes a prefix ambiguous. Callers treat an empty result as not
  // found and more than one as ambiguous.
  std::vector<std::string> ids;
  for (const Delivery& delivery : draft.listDeliveries())
    if (std::string_view(delivery.id).starts_with(prefix)) ids.push_back(delivery.id);
  return ids;
}

// A blocked draft is reported as a failure rather than listed, because its sheets in memory may
// not match the file on disk.
CommandResult showDraft(const Draft& draft) {
  if (!draft.recoveryMessage.empty())
    return CommandResult::failed("Binder draft requires recovery: " + draft.recoveryMessage +
                                 "; use GITBINDER CLEAR");
  std::string text = "Binder draft: " + decimal(draft.sheets.size()) + " sheet(s)";
  // The heading carries the full count while the rows stop early: with 10 sheets the reply says 10
  // and lists rows 1 to 8.
  for (std::size_t i = 0; i < draft.sheets.size() && i < kShownSheets; ++i) {
    const Sheet& sheet = draft.sheets[i];
    text += " | " + decimal(i + 1) + " " + sheet.sheetNumber + " " + sheet.path;
  }
  return CommandResult::succeeded(std::move(text));
}

CommandResult listDeliveries(const Draft& draft) {
  // The list arrives newest first, so the cut below keeps the latest five and drops older ones.
  const std::vector<Delivery> deliveries = draft.listDeliveries();
  std::string text = "Sealed Binder deliveries: " + decimal(deliveries.size());
  for (std::size_t i = 0; i < deliveries.size() && i < kShownDeliveries; ++i) {
    const Delivery& delivery = deliveries[i];
    text += " | " + shortId(delivery.id) + " " + delivery.revision + " " + delivery.title;
  }
  return CommandResult::succeeded(std::move(text));
}

// Needs 6 to 8 tokens, which runBinderCommand checks; the fixed indexes below have no bounds check
// of their own.
CommandResult addSheet(const std::filesystem::path& root, Draft& draft,
                       const std::vector<std::string>& tokens) {
  // The word HEAD is resolved to a commit id now, so the pinned sheet stays on that commit when
  // HEAD moves later.
  std::optional<std::string> commit = resolveCommitSpec(root, tokens[2]);
  if (!commit) return CommandResult::failed("Unknown Commit; use HEAD or a valid Commit ID");
  Sheet sheet;
  sheet.commitId = std::move(*commit);
  sheet.path = tokens[3];
  sheet.sheetNumber = tokens[4];
  sheet.title = tokens[5];
  // Layout and scale are positional: a scale can be given only after a layout, and whatever is
  // left out stays empty.
  if (tokens.size() > 6) sheet.layout = tokens[6];
  if (tokens.size() > 7) sheet.scale = tokens[7];
  // Pinning is a statement of its own so that the count in the reply, read afterwards, already
  // includes the new sheet.
  const Status pinned = draft.pinSheet(std::move(sheet));
  return fromStatus(pinned, "Binder sheet pinned (" + decimal(draft.sheets.size()) + " total)");
}

// Seals first and clears second, so a failed seal leaves the draft as it was. The command takes
// the revision before the title while Draft::seal takes the title first, hence tokens 3 and 2 in
// that order.
CommandResult sealDraft(Draft& draft, const std::vector<std::string>& tokens) {
  Delivery delivery;
  const Status sealed = draft.seal(tokens[3], tokens[2], &delivery);
  if (!sealed.ok) return CommandResult::failed(sealed.message);
  // The delivery stays sealed whatever the clear does.
  const Status cleared = draft.replaceSheets({}, true);
  // Reported as a failure although the delivery exists, so the reply carries its short id and the
  // user can tell that sealing again is not needed.
  if (!cleared.ok)
    return CommandResult::failed("Delivery sealed " + shortId(delivery.id) +
                                 " but draft could not be cleared: " + cleared.message);
  return CommandResult::succeeded("Binder sealed " + shortId(delivery.id) + " (" +
                                  decimal(delivery.sheets.size()) + " sheets)");
}

// Works in two steps: the choice is reduced to one full id, then a destination is settled, either
// typed or generated. Nothing is written until both are known.
CommandResult exportDelivery(const std::filesystem::path& root, const Draft& draft,
                             const std::vector<std::string>& tokens) {
  const std::string& choice = tokens[2];
  std::string id;
  // Accepts these two spellings; a mixed form such as "Latest" goes on to the id checks and is
  // refused there, being shorter than 8 characters.
  if (choice == "LATEST" || choice == "latest") {
    const std::vector<Delivery> deliveries = draft.listDeliveries();
    if (deliveries.empty()) return CommandResult::failed("Seal a Binder delivery before exporting");
    // listDeliveries sorts newest first, so the front element is the latest one; the empty check
    // above has to come before this access.
    id = deliveries.front().id;
  } else if (isSha256Hex(choice)) {
    id = choice;
  } else if (choice.size() >= kMinDeliveryPrefix && choice.size() < kDeliveryIdLength &&
             internal::isAnyCaseHex(choice)) {
    const std::vector<std::string> ids = deliveriesWithPrefix(draft, choice);
    if (ids.size() > 1) return CommandResult::failed("Ambiguous Binder delivery ID prefix");
    if (ids.empty()) return CommandResult::failed("Binder delivery not found");
    id = ids.front();
  } else {
    return CommandResult::failed("Binder EXPORT needs LATEST or an ID prefix (8+ hex characters)");
  }
  std::filesystem::path destination;
  // A fourth token is the user's own folder; with three tokens a folder name is generated instead.
  if (tokens.size() == 4) {
    std::optional<std::filesystem::path> typed = internal::typedPath(tokens[3]);
    if (!typed)
      return CommandResult::failed("Binder export failed: destination is not a valid path");
    destination = std::move(*typed);
  } else {
    const std::string nonce = makeNonce();
    if (nonce.empty())
      return CommandResult::failed("Binder export failed: random source unavailable");
    // The generated suffix is "-binder-", 12 characters of the id, "-" and 8 characters of the
    // nonce. The nonce part lets the same delivery be exported repeatedly without meeting its
    // earlier folder.
    destination = internal::projectSibling(
        root, "-binder-" + shortId(id) + "-" + nonce.substr(0, kExportNonceChars));
  }
  const Status exported = draft.exportDelivery(id, destination);
  if (!exported.ok) return CommandResult::failed("Binder export failed: " + exported.message);
  return CommandResult::succeeded("Drawing Binder exported native CAD snapshot package: " +
                                  portablePath(destination));
}

// Takes a full id or a prefix of 8 to 63 characters. A prefix is not tested for being hexadecimal:
// one with other characters simply matches no delivery and ends as not found.
CommandResult loadDelivery(Draft& draft, const std::string& choice) {
  std::string id;
  if (isSha256Hex(choice)) {
    id = choice;
  } else if (choice.size() < kMinDeliveryPrefix || choice.size() >= kDeliveryIdLength) {
    return CommandResult::failed("Use Binder ID (at least 8 hexadecimal characters)");
  } else {
    const std::vector<std::string> ids = deliveriesWithPrefix(draft, choice);
    if (ids.size() > 1) return CommandResult::failed("Ambiguous Binder ID prefix");
    if (ids.empty()) return CommandResult::failed("Binder delivery not found");
    id = ids.front();
  }
  return fromStatus(draft.loadDelivery(id),
                    "Sealed Binder loaded as editable draft; original remains immutable");
}

// Compares in upper case, so "plan.dwg" and "PLAN.DWG" both count. Only the last extension
// matters: "plan.dwg.bak" is left out.
bool isBinderDrawing(const std::string& path) {
  const std::string extension = asciiUpperCopy(std::filesystem::path(path).extension().native());
  return extension == ".DWG" || extension == ".DXF" || extension == ".3DM" || extension == ".KVBIN";
}

}  // namespace

// Collects new sheets in a local list and hands them to pinBatch in one call, so each early return
// below leaves the draft unchanged. The commit is resolved once, which puts the whole batch on the
// same snapshot even if HEAD moves meanwhile.
CommandResult pinAllCommittedDrawings(const std::filesystem::path& root, Draft& draft) {
  const std::optional<std::string> head = resolveCommitSpec(root, "HEAD");
  if (!head) return CommandResult::failed("Commit the drawing project before adding all drawings");
  const std::optional<Commit> commit = loadCommit(root, *head);
  if (!commit) return CommandResult::failed("HEAD commit cannot be verified");
  // Starts with the numbers already in the draft, including those typed by hand, and grows with
  // the ones given out below.
  std::set<std::string> numbersTaken;
  for (const Sheet& sheet : draft.sheets)
    numbersTaken.insert(sheet.sheetNumber);
  std::vector<Sheet> gathered;
  // Shared by the whole loop, so gaps are filled in rising order: with S-1 and S-3 taken, the next
  // two drawings get S-2 and S-4.
  std::size_t nextNumber = 1;
  for (const CommitFile& file : commit->files) {
    // A path already in the draft is skipped even if it was pinned from an older commit, so ADDALL
    // never moves an existing sheet to HEAD.
    if (draft.containsPath(file.path) || !isBinderDrawing(file.path)) continue;
    // Counts the collected sheets as well as the pinned ones, since the draft itself does not grow
    // until pinBatch runs.
    if (draft.sheets.size() + gathered.size() >= drawing_binder::kMaxDraftSheets)
      return CommandResult::failed("Binder sheet limit exceeded");
    // Numbers only grow: one taken before stays taken.
    while (nextNumber <= drawing_binder::kMaxDraftSheets &&
           numbersTaken.contains("S-" + decimal(nextNumber)))
      ++nextNumber;
    if (nextNumber > drawing_binder::kMaxDraftSheets)
      return CommandResult::failed("No Binder sheet numbers available");
    Sheet sheet;
    sheet.commitId = *head;
    sheet.path = file.path;
    // The title is the file name without folder and extension: "plans/floor1.dwg" becomes
    // "floor1".
    sheet.title = std::filesystem::path(file.path).stem().native();
    sheet.sheetNumber = "S-" + decimal(nextNumber);
    numbersTaken.insert(sheet.sheetNumber);
    gathered.push_back(std::move(sheet));
  }
  // Caught here to give a reply that fits the command; pinBatch would also refuse an empty batch,
  // with a more general message.
  if (gathered.empty())
    return CommandResult::failed(
        "All committed drawings are already pinned, or HEAD contains no CAD drawings");
  return fromStatus(draft.pinBatch(gathered),
                    "Pinned " + decimal(gathered.size()) + " committed CAD drawings");
}

// Each branch tests the word count along with the subcommand, so a known subcommand with the wrong
// number of words falls through to the last line and is refused. The tokens include the command
// word itself at index 0.
CommandResult runBinderCommand(const std::filesystem::path& root, Draft& draft,
                               const std::vector<std::string>& tokens) {
  const std::size_t count = tokens.size();
  if (count == 1) return CommandResult::succeeded(kBinderUsage);
  // With one word handled above, this stops an empty list before tokens[1] is read.
  if (count < 2) return CommandResult::failed(kInvalidArguments);
  const std::string sub = asciiUpperCopy(tokens[1]);
  if (sub == "SHOW" && count == 2) return showDraft(draft);
  if (sub == "ADDALL" && count == 3 && internal::isHeadWord(tokens[2]))
    return pinAllCommittedDrawings(root, draft);
  if (sub == "ADD" && count >= 6 && count <= 8) return addSheet(root, draft, tokens);
  if (sub == "REMOVE" && count == 3) {
    // The parsed value goes to removeSheet unchanged, and removeSheet counts positions from zero.
    const std::optional<std::size_t> index = parseSheetIndex(tokens[2]);
    if (!index || !draft.removeSheet(*index))
      return CommandResult::failed(
          "Binder REMOVE failed: invalid index or draft could not be saved");
    return CommandResult::succeeded("Binder sheet removed");
  }
  // Both indexes must parse before moveSheet is called. It reports just true or false, so a bad
  // position and a failed save share one message.
  if (sub == "MOVE" && count == 4) {
    const std::optional<std::size_t> from = parseSheetIndex(tokens[2]);
    const std::optional<std::size_t> to = parseSheetIndex(tokens[3]);
    if (!from || !to || !draft.moveSheet(*from, *to))
      return CommandResult::failed(
          "Binder MOVE failed: invalid indices or draft could not be saved");
    return CommandResult::succeeded("Binder sheets reordered");
  }
  // The forced write is what lets CLEAR reset a blocked draft; an unforced one would be refused
  // while recoveryMessage is set.
  if (sub == "CLEAR" && count == 2)
    return fromStatus(draft.replaceSheets({}, true),
                      "Binder draft cleared; sealed deliveries unchanged");
  if (sub == "SEAL" && count == 4) return sealDraft(draft, tokens);
  if (sub == "LIST" && count == 2) return listDeliveries(draft);
  if (sub == "EXPORT" && (count == 3 || count == 4)) return exportDelivery(root, draft, tokens);
  if (sub == "LOAD" && count == 3) return loadDelivery(draft, tokens[2]);
  return CommandResult::failed(kInvalidArguments);
}

}  // namespace kv::kalvgit
