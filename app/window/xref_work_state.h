// The background reference work: one attach or registry restore per job, the queues of jobs
// waiting and finished, the job running, and the source XATTACH waits to place.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/document.h"
#include "xref/xref_placement_input.h"

namespace kv::ui {

// One reference job: an attach of a chosen source, or the restore of the registry of a drawing
// that has reference definitions but no registry. The task returns it filled in.
struct BackgroundXrefWork {
  std::uint64_t tabId = 0;
  std::filesystem::path hostPath;  // empty for a drawing never saved
  std::filesystem::path xrefPath;  // attach: the chosen source
  bool attach = false;
  bool succeeded = false;
  std::uint64_t blockTreeRevision = 0;
  XrefPlacementInput placement;
  // Restore: the working copy the task rebuilds; attach: the imported source.
  std::shared_ptr<Document> document;
  std::string error;  // UTF-8
};

struct XrefWorkState {
  std::deque<BackgroundXrefWork> pendingXrefWork;
  std::deque<BackgroundXrefWork> finishedXrefWork;
  std::uint64_t xrefWorkTabId = 0;
  bool xrefWorkIsAttach = false;
  // Test hook: runs on the task's thread before the work, so a test can hold the task there.
  std::function<void()> xrefWorkTaskHook;
  // XATTACH: the source chosen in the open dialog, waiting for its placement line.
  std::filesystem::path pendingXattachPath;
};

}  // namespace kv::ui
