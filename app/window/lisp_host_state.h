// What the LISP host keeps: its folders, the library and its conflicts, the LISP panel's
// selection, the worker's readiness and the host call a session has parked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/lisp_host_folders.h"
#include "core/geometry/vec2.h"
#include "lisp/appload/appload_import.h"
#include "lisp/library/lisp_conflict_store.h"
#include "lisp/library/lisp_library.h"
#include "lisp/lisp_worker_client.h"
#include "render/chrome/panels/lisp_library_view.h"

namespace kv::ui {

struct LispHostState {
  // The folders the LISP host works in; filled at creation unless a test gave its own.
  std::optional<LispHostFolders> lispHostFolders;
  LispLibrary lispLibrary;
  LispConflictStore lispConflicts;
  std::filesystem::path lispLibraryFolder;
  std::filesystem::path lispRegistryPath;  // empty until the first successful indexing
  std::optional<LispCommandConflict> pendingLispConflict;
  std::size_t lispConflictProvider = 0;  // the provider the prompt shows
  bool lispPanelShown = false;           // the side panel shows the LISP library
  bool lispKeyCapture = false;           // the next key becomes the selected script's shortcut
  std::uint64_t lispSelectedId = 0;
  std::uint64_t lispExpandedId = 0;
  std::uint64_t lispFirstRow = 0;
  bool lispWorkerReady = false;
  std::uint64_t lispPendingSession = 0;
  std::optional<LispHostCall> lispPendingHostCall;
  std::optional<Vec2> lispGetDistFirstPoint;
  // The last APPLOAD SCAN or SYSTEM; APPLOAD IMPORT imports it.
  ApploadDiscovery pendingAppload;
  LispLibraryView lispLibraryView;
};

}  // namespace kv::ui
