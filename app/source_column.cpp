// The reference-source column of the rail: the host drawing and every drawing its references
// link, made afresh for every paint, click and pointer move.
#include <filesystem>
#include <string>

#include "app/app_window.h"
#include "app/shell/layout/source_column_layout.h"
#include "app/shell/layout/tab_strip_layout.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

// Id 0 stands for the host drawing, the same value that means no source is being previewed.
struct SourceEntry {
  std::uint64_t id = 0;
  std::string title;
};

std::string fileStem(const std::filesystem::path& path) {
  return path.stem().string();
}

}  // namespace

std::vector<DocumentTabItem> AppWindow::tabStripItems() const {
  std::vector<SourceEntry> entries;
  std::string hostTitle = fileStem(activeTabPath());
  // A tab whose path gives no file name is titled by its display name.
  if (hostTitle.empty())
    if (const DocumentTab* active = sessions.findTab()) hostTitle = active->displayName;
  // The host has to come first: the selection below starts at index 0 and searches the sources
  // from 1.
  entries.push_back({0, shortSourceTabTitle(hostTitle)});
  // The registry while it lives, else the legacy links: both number the same sources.
  if (const std::shared_ptr<XrefRegistry> registry = document.activeXrefRegistry()) {
    for (const XrefSource& source : registry->sources())
      entries.push_back({source.id, shortSourceTabTitle(fileStem(source.path))});
  } else if (const std::shared_ptr<LegacyLinkRegistry> links = document.activeLegacyLinks()) {
    for (const LegacyLinkRegistry::Entry& entry : links->entries)
      entries.push_back({entry.id, shortSourceTabTitle(fileStem(entry.path))});
  }

  // If the previewed source is no longer listed, the host's row is the active one.
  std::size_t selected = 0;
  for (std::size_t i = 1; i < entries.size(); ++i)
    if (tabState.previewedXrefSource != 0 && entries[i].id == tabState.previewedXrefSource)
      selected = i;

  std::vector<DocumentTabItem> items;
  for (const SourceColumnRow& row :
       layoutSourceColumn(sourceColumnBand(layout), entries.size(), selected)) {
    DocumentTabItem item;
    item.rect = row.rect;
    // An overflow row stands for the entries that found no room and must not be used as an index;
    // with 7 left out it reads "+7". Other rows point into the entries by index.
    if (row.entry == kSourceOverflowEntry) {
      item.id = kRailOverflowRowId;
      item.title = "+";
      item.title += std::to_string(row.leftOut);
    } else {
      item.id = entries[row.entry].id;
      item.title = entries[row.entry].title;
      item.active = row.entry == selected;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Null while the host itself is shown, or when there is neither a registry nor legacy links. The
// registry is asked first, as in tabStripItems, and its answer is final even if it is null.
std::shared_ptr<Document> AppWindow::selectedXrefSourceDocument() const {
  if (tabState.previewedXrefSource == 0) return nullptr;
  if (const std::shared_ptr<XrefRegistry> registry = document.activeXrefRegistry())
    return registry->sourceDocument(tabState.previewedXrefSource);
  if (const std::shared_ptr<LegacyLinkRegistry> links = document.activeLegacyLinks())
    return links->sourceDocument(tabState.previewedXrefSource);
  return nullptr;
}

}  // namespace kv::ui
