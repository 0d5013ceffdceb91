// MVIEW compare: one drawing of a project as two commits hold it, each side imported from its
// own temporary snapshot copy, with one view that fits both.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/vec2.h"
#include "kalvgit/history.h"
#include "kalvgit/snapshot_export.h"
#include "kalvgit/version_commands.h"

namespace kv {
class Document;
}

namespace kv::kalvgit {

struct CompareSide {
  std::string commitId;
  std::unique_ptr<Document> document;  // null when the commit lacks the drawing
  std::filesystem::path folder;        // the side's snapshot copy; empty before the copy
  bool loaded = false;

  CompareSide();
  ~CompareSide();
  CompareSide(CompareSide&&) noexcept;
  CompareSide& operator=(CompareSide&&) noexcept;
};

// The outcome of one compare. Destroying it removes the snapshot folders of both sides.
struct CompareSnapshotFolders {
  std::array<CompareSide, 2> sides;  // 0 the old commit, 1 the new one
  std::string drawingPath;           // portable, project-relative
  Vec2 viewCentre{0.0, 0.0};
  double viewScale = 1.0;
  std::vector<FileChange> changes;

  CompareSnapshotFolders() = default;
  ~CompareSnapshotFolders();
  CompareSnapshotFolders(const CompareSnapshotFolders&) = delete;
  CompareSnapshotFolders& operator=(const CompareSnapshotFolders&) = delete;
};

// Reads one drawing file into a fresh document; false with the reason in error.
using CompareImporter =
    std::function<bool(Document& document, const std::filesystem::path& file, std::string* error)>;

// What the compare reaches outside the store; the defaults are the program's own importers and
// the user's owner-only temporary folder. Tests replace them.
struct CompareServices {
  CompareImporter kvbin;
  CompareImporter dwg;
  CompareImporter dxf;
  CompareImporter threeDm;
  // The folder that receives the snapshot copies; absent when there is none to be had.
  std::function<std::optional<std::filesystem::path>()> snapshotStorage;
  // Runs the loader's worker body on a thread of its own, detached; unset, a std::thread. It
  // throws std::system_error when no thread can be had.
  std::function<void(std::function<void()>)> startWorker;
};

const CompareServices& defaultCompareServices();

// The per-user folder "<temporary folder>/kalvenor-<uid>", made owner-only when missing and
// refused when it is a link, another user's or open to others.
std::optional<std::filesystem::path> privateSnapshotStorage();

// Prefix of every snapshot folder of a compare, followed by a fresh nonce.
inline constexpr char kCompareFolderPrefix[] = "kalvenor-mview-";

bool isCancelRequested(const CancelCallback& cancel);

// ".dwg", ".dxf", ".kvbin" or ".3dm", ASCII letters compared without case.
bool isCompareDrawingPath(std::string_view path);

bool commitContainsPath(const Commit& commit, std::string_view path);

// "HEAD~1" (or "head~1"): HEAD's predecessor; anything else as resolveCommitSpec.
std::optional<std::string> resolveCompareSpec(const std::filesystem::path& root,
                                              std::string_view spec);

// Runs the compare of GITCOMPARE's tokens; on success result receives the compare. Stops with
// "MVIEW Compare cancelled" at the first checkpoint after cancel answers true.
CommandResult loadMviewCompare(const std::filesystem::path& root,
                               const std::vector<std::string>& tokens, std::string_view drawingPath,
                               double paneWidth, double paneHeight,
                               std::unique_ptr<CompareSnapshotFolders>& result,
                               const CancelCallback& cancel,
                               const CompareServices& services = defaultCompareServices());

}  // namespace kv::kalvgit
