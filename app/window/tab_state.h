// The document tabs beside the session's tab list: the reference source each tab edits, the
// file each was imported from, the strip's overflow list and hover, the source previewed, and
// the texts the tabs show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "document_io/session/document_tab_list.h"

namespace kv {
class XrefRegistry;
}

namespace kv::ui {

// A linked drawing shown from the source strip is only looked at, never edited.
inline constexpr char kLinkedSourceReadOnlyText[] =
    "Linked source tab is read-only in this milestone; select the host tab to edit";
inline constexpr char kLinkedSourceKeyText[] =
    "Linked source tab is read-only · use the host tab to edit";

// The close question of a tab with unsaved changes.
inline constexpr char kCloseDrawingCaption[] = "Close drawing";
inline constexpr char kCloseDrawingQuestion[] =
    "This drawing has unsaved changes. Close it without saving?";
inline constexpr char kFileAlreadyOpenCaption[] = "Kalvenor | File already open";
// The display name of a drawing never saved.
inline constexpr char kUntitledTabName[] = "Untitled";
// The view a new or freshly opened tab starts with: scale 1, centre (0, 0), grid hidden.
inline constexpr TabView kDefaultTabView{1.0, 0.0, 0.0, 0};

// A tab opened to edit a reference source: the registry that owns the source, and the source.
struct XrefEditTab {
  std::weak_ptr<XrefRegistry> registry;
  std::uint64_t sourceId = 0;
};

struct TabState {
  // By tab id: the reference source the tab edits.
  std::map<std::uint64_t, XrefEditTab> xrefEditTabs;
  // The file each tab's drawing was last imported from, by tab id (ids are never reused).
  std::map<std::uint64_t, std::filesystem::path> tabSourcePaths;
  // The reference source shown in the canvas for inspection; 0 for the host drawing.
  std::uint64_t previewedXrefSource = 0;
  // The strip's overflow list and the tab under the pointer.
  bool overflowOpen = false;
  std::uint64_t overflowScroll = 0;
  std::uint64_t overflowHoverId = 0;
  std::uint64_t hoverTabId = 0;
};

}  // namespace kv::ui
