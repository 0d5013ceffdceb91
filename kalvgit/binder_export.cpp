// Exporting a delivery: the snapshot of every pinned commit, the sheet list and a README,
// built in a staging folder and published by one rename.
#include <vector>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "core/path/utf8_path.h"
#include "kalvgit/binder_draft.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/export_target.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/snapshot_export.h"

namespace kv::drawing_binder {
namespace {

using kalvgit::Status;

// Writes a sealed delivery out as a folder that can be read without the repository.
// Draft::exportDelivery verifies the delivery and the destination, then has stageDelivery fill a
// staging folder with one snapshot per pinned commit, a CSV sheet list and a README. The staging
// folder takes the target's name only when all of this has succeeded, and is discarded otherwise.
// The copied drawings are hashed again before they are listed, so a row in the CSV stands for a
// file that matched its commit record.
constexpr char kSheetListName[] = "BINDER_SHEETS.csv";
constexpr char kReadmeName[] = "README_BINDER.txt";
constexpr char kSnapshotsFolderName[] = "snapshots";

std::string readmeText(const Delivery& delivery) {
  std::string text = "KalvGit Drawing Binder export\n";
  text += "Delivery ID: " + delivery.id + '\n';
  text += "Revision: " + delivery.revision + '\n';
  text += "Title: " + delivery.title + '\n';
  text += "Sheets: ";
  kalvgit::internal::appendDecimal(text, delivery.sheets.size());
  // The names of the sheet list and the snapshots folder are spelled out here, so a change to the
  // constants above must be repeated in this text.
  text +=
      "\n\n"
      "BINDER_SHEETS.csv provides the ordered drawing list and file checksums.\n"
      "snapshots/<commit-id>/ preserves the complete tracked project snapshot,\n"
      "including project-relative DWG XREF dependencies when they were committed.\n"
      "External/untracked references must be resolved separately.\n"
      "Files are native CAD originals, NOT plotted PDFs, merged drawings or XREF BIND.\n";
  return text;
}

// Fills the staging folder; the caller discards it on failure.
Status stageDelivery(const std::filesystem::path& root, const Delivery& delivery,
                     const std::filesystem::path& staging) {
  // Holds each commit once, in the order of first use: sheets pinned to A, B and A lead to two
  // snapshot folders, and the third sheet points into the first.
  std::vector<std::string> commits;
  for (const Sheet& sheet : delivery.sheets) {
    if (!isSha256Hex(sheet.commitId) || !kalvgit::internal::isAcceptableRecordPath(sheet.path) ||
        !kalvgit::findCommitFile(root, sheet.commitId, sheet.path))
      return Status::failure("Pinned CAD file is unavailable: " + sheet.sheetNumber);
    if (std::find(commits.begin(), commits.end(), sheet.commitId) == commits.end())
      commits.push_back(sheet.commitId);
  }
  const std::filesystem::path snapshots = staging / kSnapshotsFolderName;
  std::error_code error;
  // create_directory returns false without an error if the folder already exists, so both results
  // are tested to be sure that the folder is new.
  if (!std::filesystem::create_directory(snapshots, error) || error)
    return Status::failure("Cannot stage drawing snapshots");
  for (const std::string& commit : commits) {
    // Copies the whole snapshot rather than just the pinned drawing, so that files it refers to
    // come along if they were committed.
    Status exported = kalvgit::exportSnapshot(root, commit, snapshots / commit, {});
    if (!exported.ok) return Status::failure("Snapshot export failed: " + exported.message);
  }

  std::string csv = "Order,Sheet number,Title,Layout,Scale,Snapshot file,Commit ID,File SHA256\n";
  std::size_t order = 0;
  for (const Sheet& sheet : delivery.sheets) {
    const std::optional<kalvgit::Commit> commit = kalvgit::loadCommit(root, sheet.commitId);
    if (!commit) return Status::failure("Pinned commit disappeared during export");
    // Points into the commit loaded above, which therefore has to live until the row is finished.
    const kalvgit::CommitFile* entry = nullptr;
    for (const kalvgit::CommitFile& file : commit->files) {
      if (file.path == sheet.path) entry = &file;
    }
    if (!entry) return Status::failure("Pinned drawing not recorded in commit");
    const std::filesystem::path copy =
        kalvgit::internal::joinUnderRoot(snapshots / sheet.commitId, utf8ToPath(sheet.path));
    // Hashes the exported copy, not the stored original, so damage during copying stops the export
    // instead of reaching the sheet list.
    if (sha256FileHex(copy) != entry->sha256)
      return Status::failure("Export verification failed for " + sheet.sheetNumber);
    // Incremented before use, so the first row is number 1, and rows follow the order of the
    // sheets in the delivery.
    kalvgit::internal::appendDecimal(csv, ++order);
    // Relative to the export folder, so the list stays correct when the folder is moved or renamed
    // after publishing.
    const std::string snapshotFile = kalvgit::portablePath(
        std::filesystem::path(kSnapshotsFolderName) / sheet.commitId / utf8ToPath(sheet.path));
    for (const std::string_view cell :
         {std::string_view(sheet.sheetNumber), std::string_view(sheet.title),
          std::string_view(sheet.layout), std::string_view(sheet.scale),
          std::string_view(snapshotFile), std::string_view(sheet.commitId),
          std::string_view(entry->sha256)}) {
      // The order number is already written, so a comma before each cell separates the columns
      // without leaving one at the end. The cells must keep the order of the heading line.
      csv += ',';
      csv += csvField(cell);
    }
    csv += '\n';
  }
  Status published = kalvgit::publishMetadataAtomically(staging / kSheetListName, csv, false);
  if (!published.ok) return published;
  return kalvgit::publishMetadataAtomically(staging / kReadmeName, readmeText(delivery), false);
}

}  // namespace

// Checks that need no writing come first and return directly. Once the staging folder exists,
// failures are collected in status instead, so that they all pass the cleanup near the end.
Status Draft::exportDelivery(std::string_view id, const std::filesystem::path& destination) const {
  const std::optional<Delivery> delivery = readDelivery(id);
  if (!delivery) return Status::failure("Binder delivery is missing or failed integrity checks");
  const std::filesystem::path name = destination.filename();
  // A path with a trailing separator, such as "/out/set/", has an empty file name and is refused
  // here along with "." and "..".
  if (!destination.is_absolute() || name.empty() || name == "." || name == "..")
    return Status::failure("Export requires an absolute path to a NEW destination folder");
  std::filesystem::path target;
  // Fills target, and the steps below work with that path instead of the typed destination.
  switch (kalvgit::internal::resolveExportTarget(root, destination, target)) {
    case kalvgit::internal::TargetFault::kUnreadable:
    case kalvgit::internal::TargetFault::kExists:
      return Status::failure("Export destination already exists or cannot be inspected");
    case kalvgit::internal::TargetFault::kParentMissing:
      return Status::failure("Export parent folder is missing");
    case kalvgit::internal::TargetFault::kRootUnresolved:
      return Status::failure("Repository root cannot be resolved");
    case kalvgit::internal::TargetFault::kOverlap:
      return Status::failure("Export must not overlap the live project");
    case kalvgit::internal::TargetFault::kNone:
      break;
  }
  const std::optional<std::filesystem::path> staging =
      kalvgit::internal::createStagingFolder(target);
  if (!staging) return Status::failure("Failed to create export staging folder");
  Status status = stageDelivery(root, *delivery, *staging);
  // Looks again because staging may take long enough for something else to appear at the target
  // since the first check.
  if (status.ok &&
      kalvgit::internal::inspectEntry(target) != kalvgit::internal::EntryState::kMissing)
    status = Status::failure("Export destination was created by another process");
  if (status.ok && !kalvgit::internal::publishStagingFolder(*staging, target))
    status = Status::failure("Cannot publish exported Binder folder");
  // Runs for a failure in staging, in the second look or in publishing, so a failed export does
  // not leave its partial folder to be mistaken for a finished one.
  if (!status.ok) kalvgit::discardStagingFolder(*staging);
  return status;
}

}  // namespace kv::drawing_binder
