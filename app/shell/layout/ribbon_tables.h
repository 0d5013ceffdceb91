// What the ribbon offers: the quick bar, the nine groups of the rail, the command tiles of each
// group, and the icon drawn for a command.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

// Tile sizes: how many of the flyout's twelve columns a tile takes.
enum RibbonItemKind : std::int32_t {
  kRibbonLarge = 0,   // 6 columns
  kRibbonMedium = 1,  // 4 columns
  kRibbonSmall = 2,   // 3 columns; also every quick-bar button
};

// One button of the quick bar or tile of a flyout. A command that begins with "$" is an action
// of the window itself; any other runs as if it had been typed.
struct RibbonItem {
  std::string label;
  std::string command;
  std::string group;  // kQuickBarGroup for the quick bar
  std::int32_t kind = kRibbonSmall;
  platform::CanvasRect rect;
};

inline constexpr std::string_view kQuickBarGroup = "TopQuick";

// Quick-bar width classes: 88, 104 and 144 units of the button scale.
struct QuickBarEntry {
  std::string_view label;
  std::string_view command;
  int widthClass = 0;
};

inline constexpr std::array<QuickBarEntry, 7> kQuickBar{{
    {"Save", "SAVE", 0},
    {"Share", "$SHARE", 1},
    {"Print", "PLOT", 0},
    {"Views", "$MULTIVIEW", 0},
    {"File location", "$FILELOCATION", 2},
    {"Settings", "$SETTINGS", 1},
    {"REPORT", "$REPORT", 0},
}};

inline constexpr std::string_view kViewsCommand = "$MULTIVIEW";

// Rail groups by id 0 to 8.
inline constexpr std::array<std::string_view, 9> kRibbonGroupNames{
    "Selection", "Draw", "Surface", "Modify", "Curve", "Measure", "Layers", "Output", "Tools"};

struct RibbonCommandRow {
  std::string_view label;
  std::string_view command;
  std::string_view group;  // the group text; placement follows groupId
  std::int32_t kind = kRibbonSmall;
  int groupId = 0;
  bool tile = true;  // false for the rows another control carries (the quick bar, the status bar)
};

// Every command row in table order.
std::span<const RibbonCommandRow> ribbonCommandRows();

// Columns a tile of this kind takes in the flyout grid.
int ribbonSpanForKind(std::int32_t kind);

// The icon of a command: an exact, case-sensitive match of the whole text; every command
// without an icon of its own gives kRibbonFallbackIcon.
inline constexpr std::uint32_t kRibbonFallbackIcon = 50;
std::uint32_t ribbonIconForCommand(std::string_view command);

}  // namespace kv::ui
