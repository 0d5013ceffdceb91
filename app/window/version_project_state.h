// The version-store project of the active drawing: the panel over the right side of the window,
// the open project and its drawing binder, and the MVIEW compare being loaded or shown.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "document/document.h"
#include "kalvgit/binder_draft.h"
#include "kalvgit/compare/compare_loader.h"
#include "kalvgit/drawing_set/drawing_set.h"

namespace kv::ui {

// The version-store panel over the right side of the window and its drawing binder.
struct VersionStorePanel {
  // The panel's pages; each shows its own primary button.
  enum Mode : int {
    kNoRepository = 0,
    kCommit = 1,
    kBranch = 2,
    kCompare = 3,
    kBinder = 4,
    kRestore = 5,
  };
  bool shown = false;
  int mode = kNoRepository;
  // The drawing-set batch of the binder page: its files and plot style.
  drawing_binder::Batch binder;
  std::size_t selectedSheet = 0;
  std::size_t binderScroll = 0;  // the first sheet row shown
  // The two revisions of the compare snapshot; empty without one.
  std::optional<std::array<std::string, 2>> compareRevisions;
  bool compareLoaderBusy = false;
};

struct VersionProjectState {
  VersionStorePanel versionStore;
  // The project of the active drawing; empty while none is open. The draft refers to the root
  // and goes first.
  std::filesystem::path versionProjectRoot;
  std::unique_ptr<drawing_binder::Draft> binderDraft;
  // Replaced by tests that need a load caught running.
  std::unique_ptr<kalvgit::AsyncCompareLoader> mviewLoader =
      std::make_unique<kalvgit::AsyncCompareLoader>();
  // The compare shown on the compare page; its destruction removes its snapshot copies.
  std::unique_ptr<kalvgit::CompareSnapshotFolders> mviewCompare;
  // Stands in for a compare side whose commit lacks the drawing.
  Document emptyCompareSide;
};

}  // namespace kv::ui
