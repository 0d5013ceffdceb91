// The compare itself, run on the loader's worker: commits, the drawing, two snapshot copies,
// two imports and the shared view.
#include "kalvgit/compare/mview_compare.h"

#include <unistd.h>

#include "core/path/safe_relative_path.h"
#include "document/document.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "exchange/threedm/threedm_import.h"
#include "kalvgit/internal/command_text.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository.h"
#include "platform/fs/owner_folder.h"
#include "platform/paths/user_folders.h"
#include "render/view/view_fit.h"
#include "render/view/visible_bounds.h"

namespace kv::kalvgit {
namespace {

constexpr char kCompareUsage[] =
    "GITCOMPARE [<old> <new> [drawing path]]; e.g. GITCOMPARE HEAD~1 HEAD plans/floor.dwg";
constexpr char kCancelled[] = "MVIEW Compare cancelled";
// The share of a pane the two drawings fill together.
constexpr double kCompareFill = 0.82;
// Characters of each commit id in the ready line.
constexpr std::size_t kReadyIdChars = 9;

// Changes only A to Z, independent of locale, so .DWG gives .dwg. A path without an extension
// gives an empty string.
std::string lowerExtension(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().native();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

// Wraps the importers into one common signature, so importSide can choose among them by extension
// alone.
CompareServices makeDefaultServices() {
  CompareServices services;
  services.kvbin = [](Document& document, const std::filesystem::path& file, std::string* error) {
    return openKvbinFile(document, file, error);
  };
  services.dwg = [](Document& document, const std::filesystem::path& file, std::string* error) {
    return DwgImport::importFile(document, file, DwgImportOptions{}, nullptr, error);
  };
  services.dxf = [](Document& document, const std::filesystem::path& file, std::string* error) {
    return importDxfFile(document, file, DwgImportOptions{}, nullptr, error);
  };
  services.threeDm = [](Document& document, const std::filesystem::path& file, std::string* error) {
    return ThreeDmIO::importFile(document, file, ThreeDmOptions{}, nullptr, error);
  };
  services.snapshotStorage = privateSnapshotStorage;
  return services;
}

// The drawing the compare shows when the command names none (see loadMviewCompare).
std::string chooseDrawing(const std::vector<std::string>& tokens, std::string_view requested,
                          const Commit& older, const Commit& newer) {
  // A typed path is taken as it is, even if neither commit holds it; loadMviewCompare makes those
  // checks for every choice.
  if (tokens.size() == 4) return tokens[3];
  // Without a typed path the active drawing comes first, provided one of the commits holds it.
  // Next is the first changed drawing, then any drawing at all, with the newer commit searched
  // before the older.
  if (isCompareDrawingPath(requested) &&
      (commitContainsPath(older, requested) || commitContainsPath(newer, requested)))
    return std::string(requested);
  for (const FileChange& change : diffCommits(older, newer))
    if (isCompareDrawingPath(change.path)) return change.path;
  for (const Commit* commit : {&newer, &older})
    for (const CommitFile& file : commit->files)
      if (isCompareDrawingPath(file.path)) return file.path;
  // An empty path has no drawing extension, so the caller answers it with its message about
  // drawing paths.
  return {};
}

bool importSide(const CompareServices& services, Document& document,
                const std::filesystem::path& file, std::string* error) {
  const std::string extension = lowerExtension(file.native());
  // These two formats return directly and keep their snap settings; only DWG and DXF imports have
  // snaps turned off.
  if (extension == ".kvbin") return services.kvbin(document, file, error);
  if (extension == ".3dm") return services.threeDm(document, file, error);
  // Whatever is left is imported as DXF. That holds because loadMviewCompare has already refused
  // paths that isCompareDrawingPath does not accept.
  const bool dwg = extension == ".dwg";
  if (!(dwg ? services.dwg : services.dxf)(document, file, error)) return false;
  // An imported CAD drawing is only looked at here; its snaps would only get in the way.
  DraftingSettings drafting = document.draftingSettings();
  drafting.turnSnapsOff();
  document.setDraftingSettings(drafting);
  return true;
}

// Copies the side's commit into a fresh snapshot folder and imports the drawing from it; the
// box grows by the drawing's visible bounds. Empty on success, else the failure.
std::optional<CommandResult> loadSide(const std::filesystem::path& root, const Commit& commit,
                                      const std::string& path, int sideNumber,
                                      const CompareServices& services, const CancelCallback& cancel,
                                      CompareSide& side, Aabb2& box) {
  if (isCancelRequested(cancel)) return CommandResult::failed(kCancelled);
  // A drawing missing from one commit is no failure: the side stays unloaded, with no folder and
  // no document. This is how an added or deleted drawing can still be compared.
  if (!commitContainsPath(commit, path)) return std::nullopt;
  // Checks the one drawing first, before the whole commit is copied out.
  if (!findCommitFile(root, commit.id, path))
    return CommandResult::failed("Missing or corrupted compared drawing: " + path);
  const std::optional<std::filesystem::path> storage =
      services.snapshotStorage ? services.snapshotStorage() : std::nullopt;
  const std::string nonce = makeNonce();
  if (!storage || nonce.empty())
    return CommandResult::failed("MVIEW cannot locate temporary snapshot storage");
  // The nonce gives each side its own folder, so two sides or two running compares do not write
  // into the same place.
  const std::filesystem::path folder = *storage / (kCompareFolderPrefix + nonce);
  const Status exported =
      exportSnapshot(root, commit.id, folder, cancel, ExportDurability::kTransient);
  if (!exported.ok)
    return CommandResult::failed("MVIEW snapshot extraction refused: " + exported.message);
  // From here on the destructor of CompareSnapshotFolders removes the folder, whichever way the
  // function returns. It is recorded only after a successful export.
  side.folder = folder;
  if (isCancelRequested(cancel)) return CommandResult::failed(kCancelled);
  auto document = std::make_unique<Document>();
  std::string error;
  const std::optional<std::filesystem::path> relative = internal::typedPath(path);
  // If the path cannot be converted, the import is skipped and the error text stays empty.
  const bool imported = relative && importSide(services, *document, folder / *relative, &error);
  // Tested before the import's result, so a compare cancelled meanwhile reports the cancel and not
  // an import error.
  if (isCancelRequested(cancel)) return CommandResult::failed(kCancelled);
  if (!imported)
    return CommandResult::failed("Read-only MVIEW import failed (" + std::to_string(sideNumber) +
                                 "): " + error);
  // Both sides grow the same box, which ends up enclosing the two drawings together. A drawing
  // without visible bounds leaves it unchanged.
  if (const std::optional<Aabb2> bounds = visibleBoundsWithXrefsDefault(*document))
    box.include(*bounds);
  // The document is handed over only now, so a side never holds one whose import failed.
  side.document = std::move(document);
  side.loaded = true;
  return std::nullopt;
}

}  // namespace

CompareSide::CompareSide() = default;
CompareSide::~CompareSide() = default;
CompareSide::CompareSide(CompareSide&&) noexcept = default;
CompareSide& CompareSide::operator=(CompareSide&&) noexcept = default;

// The body runs before the members are destroyed, so the folders go while the sides' documents
// still exist. A side without a copy has an empty folder path and is skipped.
CompareSnapshotFolders::~CompareSnapshotFolders() {
  for (const CompareSide& side : sides)
    if (!side.folder.empty()) discardStagingFolder(side.folder);
}

// Built on the first call and kept until the program ends, so the reference stays valid; the
// language makes this initialisation thread-safe.
const CompareServices& defaultCompareServices() {
  static const CompareServices services = makeDefaultServices();
  return services;
}

std::optional<std::filesystem::path> privateSnapshotStorage() {
  // The effective user id keeps the users of a shared temporary folder apart: user 1000 gets
  // kalvenor-1000.
  const std::filesystem::path folder =
      platform::temporaryFolder() / ("kalvenor-" + std::to_string(::geteuid()));
  // There is no fallback location; without an owner-only folder the compare fails.
  if (!platform::ensureOwnerOnlyFolder(folder)) return std::nullopt;
  return folder;
}

// An empty callback means the compare cannot be cancelled.
bool isCancelRequested(const CancelCallback& cancel) {
  return cancel && cancel();
}

bool isCompareDrawingPath(std::string_view path) {
  const std::string extension = lowerExtension(path);
  return extension == ".dwg" || extension == ".dxf" || extension == ".kvbin" || extension == ".3dm";
}

// Compares bytes exactly, so Plan.dwg and plan.dwg are different paths.
bool commitContainsPath(const Commit& commit, std::string_view path) {
  for (const CommitFile& file : commit.files)
    if (file.path == path) return true;
  return false;
}

std::optional<std::string> resolveCompareSpec(const std::filesystem::path& root,
                                              std::string_view spec) {
  // Handled here through the history, where index 1 is the commit before the newest; with fewer
  // than two commits there is no answer. Other forms go to resolveCommitSpec.
  if (spec == "HEAD~1" || spec == "head~1") {
    const std::vector<SharedCommit> newest = listHistory(root, 2);
    if (newest.size() < 2) return std::nullopt;
    return newest[1]->id;
  }
  return resolveCommitSpec(root, spec);
}

CommandResult loadMviewCompare(const std::filesystem::path& root,
                               const std::vector<std::string>& tokens, std::string_view drawingPath,
                               double paneWidth, double paneHeight,
                               std::unique_ptr<CompareSnapshotFolders>& result,
                               const CancelCallback& cancel, const CompareServices& services) {
  if (isCancelRequested(cancel)) return CommandResult::failed(kCancelled);
  // Another command gets a default result, not the usage failure.
  if (tokens.empty() || tokens.front() != "GITCOMPARE") return {};
  // One token is the command alone, three add both commits and four add a drawing. Two would name
  // only one commit and are refused.
  if (tokens.size() != 1 && tokens.size() != 3 && tokens.size() != 4)
    return CommandResult::failed(kCompareUsage);
  std::optional<std::string> oldId, newId;
  if (tokens.size() == 1) {
    const std::vector<SharedCommit> newest = listHistory(root, 2);
    if (newest.size() < 2)
      return CommandResult::failed("Create at least two Commits before MVIEW Compare");
    oldId = newest[1]->id;
    newId = newest[0]->id;
  } else {
    oldId = resolveCompareSpec(root, tokens[1]);
    newId = resolveCompareSpec(root, tokens[2]);
    if (!oldId || !newId) return CommandResult::failed("Cannot resolve requested Commit IDs");
  }
  const std::optional<Commit> older = loadCommit(root, *oldId);
  const std::optional<Commit> newer = loadCommit(root, *newId);
  if (!older || !newer) return CommandResult::failed("Commit missing or invalid");

  const std::string path = chooseDrawing(tokens, drawingPath, *older, *newer);
  // Applied to the chosen path whatever its source, because it is later joined to the snapshot
  // folder and must not lead out of it.
  const std::optional<std::filesystem::path> relative = internal::typedPath(path);
  if (!relative || !isSafeRelativePath(*relative) || !isCompareDrawingPath(path))
    return CommandResult::failed(
        "MVIEW Compare requires a relative .dwg/.dxf/.kvbin/.3dm drawing path");
  if (!commitContainsPath(*older, path) && !commitContainsPath(*newer, path))
    return CommandResult::failed("Drawing is not present in either Commit");

  // Until it is handed over at the end, this local pointer owns the snapshot folders, so every
  // early return below also removes them.
  auto compare = std::make_unique<CompareSnapshotFolders>();
  compare->drawingPath = path;
  compare->changes = diffCommits(*older, *newer);
  compare->sides[0].commitId = older->id;
  compare->sides[1].commitId = newer->id;
  Aabb2 box;
  const Commit* commits[2] = {&*older, &*newer};
  // Index 0 is the older commit and 1 the newer; messages number them 1 and 2.
  for (int i = 0; i < 2; ++i) {
    std::optional<CommandResult> failure =
        loadSide(root, *commits[i], path, i + 1, services, cancel, compare->sides[i], box);
    if (failure) return std::move(*failure);
  }
  // If nothing is visible or no fit is found, the view fields keep their initial values and the
  // compare still succeeds.
  if (box.isValid()) {
    // One fit serves both sides, so they share centre and scale and differences show up in the
    // same place.
    const ViewFit fit = fitViewToBounds(box, paneWidth, paneHeight, kCompareFill);
    if (fit.valid) {
      compare->viewCentre = fit.centre;
      compare->viewScale = fit.scale;
    }
  }
  if (isCancelRequested(cancel)) return CommandResult::failed(kCancelled);
  // Built before the move below, since it reads compare. The count covers all files changed
  // between the commits, not only the drawing shown.
  const std::string ready = "MVIEW Compare ready (read-only): " + path + " | " +
                            older->id.substr(0, kReadyIdChars) + " vs " +
                            newer->id.substr(0, kReadyIdChars) + " | " +
                            std::to_string(compare->changes.size()) + " changed files";
  // Set only on success, so after a failure or a cancel the caller's pointer is as it was.
  result = std::move(compare);
  return CommandResult::succeeded(ready);
}

}  // namespace kv::kalvgit
