// The tabs of the side panel with their own files: Prop (or Such) and Layer with its colour
// picker. The panel's frame and the other tabs are in side_panel_painter.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/layout/side_panel_geometry.h"

namespace kv {
class Document;
}

namespace kv::ui {

class UiRenderer;
class SidePanelRows;
struct LispLibraryView;

// A label no longer than `limit` UTF-16 units, else its first limit - 1 units and "…"; a cut
// never ends inside a character. The text must be valid UTF-8.
std::string cutLabel(std::string_view text, std::size_t limit);

void paintPropTab(UiRenderer& renderer, SidePanelRows& rows, const SidePanelFrame& frame,
                  const platform::CanvasRect& panel, const Document& document,
                  const LispLibraryView* lispLibrary);

void paintLayerTab(UiRenderer& renderer, SidePanelRows& rows, const SidePanelFrame& frame,
                   const platform::CanvasRect& panel, const Document& document, bool pickerOpen,
                   std::uint32_t renamingLayerId, std::string_view renameText);

// The picker for the current layer's colour, over the layer list.
void paintLayerColorPicker(UiRenderer& renderer, SidePanelRows& rows,
                           const platform::CanvasRect& panel, std::uint32_t color);

}  // namespace kv::ui
