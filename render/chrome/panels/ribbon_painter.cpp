// The ribbon: the rail's group buttons, the open group's flyout with its outline, title, tiles
// and scrollbar, and the command button every tile and quick-bar button is drawn with.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "app/shell/layout/layout.h"
#include "app/shell/theme/ui_theme.h"
#include "render/chrome/destructive_commands.h"
#include "render/chrome/icon_shapes.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

// Matched exactly against the item's command. In drawRibbonButton its translucent highlight fill
// comes before the pressed, active and hovered fills, so those states show only through the
// border, the icon shift and the scale.
constexpr char kReportCommand[] = "$REPORT";
// The quick bar draws the button with this command as active on every frame, whatever command is
// running.
constexpr char kViewsButtonCommand[] = "$MULTIVIEW";
// Tiles of features still to come: drawn without states, icon or animation.
constexpr char kPlannedImport[] = "$RFA_IMPORT_PLANNED";
constexpr char kPlannedExport[] = "$RFA_EXPORT_PLANNED";
// The icon drawn for a command that has none of its own.
constexpr std::uint32_t kGenericCommandIcon = 24;

// Colour channels are given as 0 to 255 and stored as 0 to 1, while alpha is passed through and
// must already be 0 to 1: rgba(255, 240, 219, 1.0) is stored as about {1.0, 0.941, 0.859, 1.0}.
constexpr CanvasColor rgba(int r, int g, int b, double a) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}

// The warning look of commands that delete or break up data.
constexpr CanvasColor kDestructiveFill = rgba(169, 77, 10, 1.0);
constexpr CanvasColor kDestructiveHovered = rgba(197, 101, 22, 1.0);
constexpr CanvasColor kDestructivePressed = rgba(133, 59, 8, 1.0);
constexpr CanvasColor kDestructiveBorder = rgba(223, 135, 55, 0.64);
constexpr CanvasColor kDestructiveInk = rgba(255, 240, 219, 1.0);

// The rail's icon of each group, by group id.
constexpr std::array<std::uint32_t, 8> kGroupIcons{0, 1, 17, 7, 6, 19, 22, 23};

// Group 2 gives icon 17, while group 8 or -1 lies outside the table and gives the generic icon
// instead of reading past its end.
std::uint32_t groupIcon(int groupId) {
  return groupId >= 0 && groupId < static_cast<int>(kGroupIcons.size()) ? kGroupIcons[groupId]
                                                                        : kGenericCommandIcon;
}

// An empty state means that no command is running, hovered or pressed. Without the first test, an
// item with an empty command would light up in exactly that case.
bool matches(std::string_view command, std::string_view state) {
  return !state.empty() && command == state;
}

// The flyout's outline is made from these eleven numbers: the panel's edges, where the upper
// connector starts on the rail button, its two control columns and where it ends on the panel,
// and where the lower connector starts and ends.
std::array<double, 11> flyoutOutlineKey(const RibbonFlyoutLayout& flyout) {
  const CubicCurve& upper = flyout.connectorUpper;
  const CubicCurve& lower = flyout.connectorLower;
  // The order is a contract with the structured binding in buildFlyoutOutline. The lower connector
  // adds only its two y values, because the outline reuses the upper connector's x columns for it.
  return {flyout.panel.left, flyout.panel.top,  flyout.panel.right, flyout.panel.bottom,
          upper.points[0].x, upper.points[0].y, upper.points[1].x,  upper.points[2].x,
          upper.points[3].y, lower.points[0].y, lower.points[3].y};
}

// Null when a number is not finite: such a figure cannot be closed.
std::optional<platform::VectorPath> buildFlyoutOutline(const std::array<double, 11>& key) {
  if (!std::all_of(key.begin(), key.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  // The names must follow the order in which flyoutOutlineKey fills the array; all the values are
  // doubles, so a swapped pair would still compile and merely draw a wrong shape.
  const auto [left, top, right, bottom, tailX, tailY, control1X, control2X, upperEndY, lowerStartY,
              lowerEndY] = key;
  constexpr double kCorner = 4.0;
  platform::VectorPath path;
  path.moveTo(tailX, tailY);
  // The first control point has the start's y and the second the end's y, so the connector leaves
  // the button and meets the panel horizontally.
  path.cubicTo(control1X, tailY, control2X, upperEndY, left, upperEndY);
  // From here the path runs clockwise round the panel and stops at lowerEndY. The left edge
  // between the two connectors is never drawn, so tail and panel form one figure with no line
  // between them.
  path.lineTo(left, top + kCorner);
  // Both control points sit on the corner itself, which makes it tighter than a circular arc: with
  // 4 units the curve's middle lies 0.5 from the corner on each axis, where an arc would lie about
  // 1.17 away.
  path.cubicTo(left, top, left, top, left + kCorner, top);
  path.lineTo(right - kCorner, top);
  path.cubicTo(right, top, right, top, right, top + kCorner);
  path.lineTo(right, bottom - kCorner);
  path.cubicTo(right, bottom, right, bottom, right - kCorner, bottom);
  path.lineTo(left + kCorner, bottom);
  path.cubicTo(left, bottom, left, bottom, left, bottom - kCorner);
  path.lineTo(left, lowerEndY);
  // The lower connector, run backwards from the panel to the rail button.
  path.cubicTo(control2X, lowerEndY, control1X, lowerStartY, tailX, lowerStartY);
  // Closing adds the straight edge along the rail button, from lowerStartY back to tailY.
  path.close();
  return path;
}

}  // namespace

// Paints back to front: rail buttons, flyout outline, title, tiles, scrollbar. Tiles get their
// state by comparing command strings, so two tiles with the same command light up together.
void UiRenderer::drawRibbon(const Layout& layout, std::string_view runningCommand,
                            std::string_view hoveredCommand, std::string_view pressedCommand) {
  if (!target()) return;
  for (const RibbonGroupButton& button : layout.groupButtons) {
    if (button.rect.isEmpty()) continue;
    const bool active = button.groupId == layout.openGroup;
    // A button 48 high is drawn at scale 1. At 20 high the ratio 0.42 is raised to 0.5, so the
    // inset is 5 and the icon keeps 10 units.
    const float s = std::max(button.rect.height() / 48.0f, 0.5f);
    drawSurface(button.rect, 8.0f * s, active, false);
    const float inset = 10.0f * s;
    drawIcon(groupIcon(button.groupId),
             {button.rect.left + inset, button.rect.top + inset, button.rect.right - inset,
              button.rect.bottom - inset},
             active ? accentColor() : textMutedColor(), 1.45f * s, 0.0f, 0.0f);
  }

  // openGroup indexes groupButtons for the title below, so it must be in range before anything of
  // the flyout is drawn; otherwise the rail stands alone.
  if (layout.openGroup < 0 || layout.openGroup >= kRailRowCount || !layout.flyout.valid) return;
  const RibbonFlyoutLayout& flyout = layout.flyout;
  drawFlyoutOutline(layout);

  const FlyoutRect& p = flyout.panel;
  // The header is the strip between the panel's top and the viewport. At 40 high, the title spans
  // 8 to 34 below the panel's top.
  const double header = flyout.viewport.top - p.top;
  drawPrimaryText(
      layout.groupButtons[layout.openGroup].label,
      CanvasRect{static_cast<float>(p.left + 14.0), static_cast<float>(p.top + 8.0),
                 static_cast<float>(p.right - 14.0), static_cast<float>(p.top + header - 6.0)},
      smallBoldFormat.get(), TextAlignment::Leading);

  // The two lists are paired by index: tiles[i] decides whether an item shows, and the item's own
  // rect is where it is drawn. The shorter list sets the limit.
  const std::size_t count = std::min(layout.flyoutItems.size(), flyout.tiles.size());
  for (std::size_t i = 0; i < count; ++i) {
    // No clip to the viewport is set here, so a tile that fails this test is left out entirely
    // rather than cut.
    if (!isTileShownWhole(flyout.tiles[i], flyout.viewport)) continue;
    const RibbonItem& item = layout.flyoutItems[i];
    drawRibbonPanelItem(item, matches(item.command, runningCommand),
                        matches(item.command, hoveredCommand),
                        matches(item.command, pressedCommand));
  }

  if (flyout.scrollTrack.width() > 0.0 && flyout.scrollTrack.height() > 0.0) {
    if (const auto track = solidBrush(inputFieldColor()))
      fillRoundedRect(roundedRect(flyout.scrollTrack.toCanvas(), 2.0f), *track);
    if (const auto thumb = solidBrush(textMutedColor()))
      fillRoundedRect(roundedRect(flyout.scrollThumb.toCanvas(), 2.0f), *thumb);
  }
}

// Keeps the path between frames and rebuilds it only when one of the eleven numbers differs; the
// comparison is exact, so even a tiny move of the panel causes a rebuild.
void UiRenderer::drawFlyoutOutline(const Layout& layout) {
  const std::array<double, 11> key = flyoutOutlineKey(layout.flyout);
  bool same = flyoutOutline_.has_value();
  for (std::size_t i = 0; same && i < key.size(); ++i)
    same = key[i] == flyoutOutlineKey_[i];
  if (!same) {
    // Counts attempts, including those that yield no path.
    ++flyoutOutlineBuilds_;
    flyoutOutline_ = buildFlyoutOutline(key);
    // The key is stored only along with a path. After a failed build flyoutOutline_ is empty, so
    // the next call tries again whatever the old key holds.
    if (flyoutOutline_) flyoutOutlineKey_ = key;
  }
  if (!flyoutOutline_) return;
  fillPath(*flyoutOutline_, panelFillColor());
  strokePath(*flyoutOutline_, borderColor(), 0.8f);
}

void UiRenderer::drawRibbonPanelItem(const RibbonItem& item, bool active, bool hovered,
                                     bool pressed) {
  if (!target() || item.rect.isEmpty()) return;
  // Returns before drawRibbonButton, so buttonAnimator is not asked about planned tiles.
  if (item.command == kPlannedImport || item.command == kPlannedExport) {
    if (const auto fill = solidBrush(inputFieldColor()))
      fillRoundedRect(roundedRect(item.rect, 7.0f), *fill);
    if (const auto border = solidBrush(borderColor()))
      strokeRoundedRect(roundedRect(item.rect, 7.0f), *border, 1.0f);
    drawText(widenUtf8(item.label), item.rect, smallFormat.get(), textMutedColor(),
             TextAlignment::Center);
    return;
  }
  // The clip goes on before drawRibbonButton applies its scale, so a button animated above its
  // normal size stays within its tile.
  pushClip(item.rect);
  drawRibbonButton(item, active, hovered, pressed, false);
  popClip();
}

void UiRenderer::drawQuickAccessButton(const RibbonItem& item, bool hovered, bool pressed) {
  drawRibbonButton(item, item.command == kViewsButtonCommand, hovered, pressed, true);
}

void UiRenderer::drawRibbonButton(const RibbonItem& item, bool active, bool hovered, bool pressed,
                                  bool compact) {
  const CanvasRect& r = item.rect;
  if (!target() || r.isEmpty()) return;
  // Pressed wins over hovered when both are set.
  const std::uint32_t state = pressed ? kButtonPressed : hovered ? kButtonHovered : kButtonIdle;
  // The animator works in the logarithm of the scale: 0 gives 1, and -0.02 gives about 0.98.
  const double k = std::exp(buttonAnimator.value(item.command, state));
  const platform::CanvasTransform saved = transform();
  const double cx = (r.left + r.right) / 2.0;
  const double cy = (r.top + r.bottom) / 2.0;
  // The offsets keep the button's centre fixed: with cx = 100 and k = 0.98 the shift is 2, and 100
  // * 0.98 + 2 is 100 again.
  setTransform(saved.after({k, 0.0, 0.0, k, cx - k * cx, cy - k * cy}));

  const std::string ascii = toAsciiOnly(item.command);
  const bool destructive = isDestructiveCommand(ascii);
  const bool report = item.command == kReportCommand;
  const bool dark = isDarkTheme();
  CanvasColor fill;
  // The first match wins: a destructive command keeps its warning colours even when active, and
  // pressed hides active, which hides hovered.
  if (destructive) {
    fill = pressed ? kDestructivePressed : hovered ? kDestructiveHovered : kDestructiveFill;
  } else if (report) {
    fill = colorWithAlpha(livePalette().highlight, dark ? 0.15f : 0.12f);
  } else if (pressed) {
    fill = inputFieldColor();
  } else if (active) {
    fill = accentBackgroundColor();
  } else if (hovered) {
    fill = colorWithAlpha(livePalette().panelRaised, 0.96f);
  } else {
    fill = panelFillColor();
  }
  // The design heights are 32 for a compact button and 54 for a tile, and the measurements below
  // are multiples of this factor.
  const float u = std::max(r.height() / (compact ? 32.0f : 54.0f), 0.5f);
  const platform::CanvasRoundedRect shape = roundedRect(r, 7.0f * u);
  if (const auto brush = solidBrush(fill)) fillRoundedRect(shape, *brush);

  // An idle button gets no border unless it is destructive.
  const bool idle = !active && !hovered && !pressed;
  std::optional<CanvasColor> border;
  if (destructive) {
    border = kDestructiveBorder;
  } else if (!idle) {
    border = active ? colorWithAlpha(livePalette().accent, 0.6f) : borderColor();
  }
  if (border) {
    if (const auto brush = solidBrush(*border)) strokeRoundedRect(shape, *brush, 1.0f);
  }

  // Full text colour is the default; an idle button is muted, except for the report button and the
  // destructive ones.
  CanvasColor ink = textColor();
  if (destructive) {
    ink = kDestructiveInk;
  } else if (!active && idle && !report) {
    ink = textMutedColor();
  }
  std::uint32_t icon = ribbonIconForCommand(ascii);
  if (icon == kRibbonFallbackIcon) icon = kGenericCommandIcon;
  const float shift = pressed ? 0.25f : 0.0f;
  const std::string caption = widenUtf8(item.label);
  if (compact) {
    drawIcon(icon, {r.left + 8.0f * u, r.top + 6.0f * u, r.left + 31.0f * u, r.bottom - 6.0f * u},
             ink, 1.35f * u, shift, shift);
    drawText(caption,
             {r.left + 36.0f * u, r.top + 2.0f * u, r.right - 8.0f * u, r.bottom - 2.0f * u},
             smallFormat.get(), ink, TextAlignment::Leading);
  } else {
    // The lower bound keeps the icon from collapsing once u rests at 0.5. A tile 20 high would end
    // its icon 8 below the top, and the bound moves that to 9.
    drawIcon(icon,
             {r.left + 9.0f * u, r.top + 5.0f * u, r.right - 9.0f * u,
              std::max(r.bottom - 24.0f * u, r.top + 18.0f * u)},
             ink, 1.55f * u, shift, shift);
    drawText(caption,
             {r.left + 2.0f * u, r.bottom - 24.0f * u, r.right - 2.0f * u, r.bottom - 4.0f * u},
             smallBoldFormat.get(), ink, TextAlignment::Center);
  }
  // Later drawing would inherit the button's scale if the saved transform were not put back.
  setTransform(saved);
}

}  // namespace kv::ui
