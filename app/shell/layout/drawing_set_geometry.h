// The drawing-set area of the version-store panel in whole window pixels: the history column
// with its stacked page tabs and buttons beside the binder with its grid of actions, its sheet
// rows and its pager. Painting and clicks both take their rectangles from here.
#pragma once

#include <array>
#include <cstddef>

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

// x, y, width, height; a point on any edge is inside.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(double px, double py) const;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A layout rectangle cut to whole units, as the page's painter and its clicks both take it, and
// a whole-unit rectangle back as a layout one.
PixelRect toPixelRect(const platform::CanvasRect& rect);
platform::CanvasRect toCanvasRect(const PixelRect& rect);

struct DrawingSetArea {
  PixelRect outer;
  PixelRect binder;   // takes the place of the drawing while the panel is open
  PixelRect history;  // the history column at its left
  int textSize = 0;
};

// The area between rightLimit, top and bottom, with its columns running over the canvas's
// height and the binder ending at the canvas's right edge.
DrawingSetArea layoutDrawingSetArea(int rightLimit, int top, int bottom, int canvasTop,
                                    int canvasHeight, int canvasRight);

inline constexpr int kHistoryPageCount = 6;

PixelRect historyFooterButton(const PixelRect& panel, double scale);
PixelRect historyPageTab(const PixelRect& panel, int index, double scale);

enum HistoryHitKind : int {
  kHistoryOutside = 0,
  kHistoryPageTab = 1,  // value: the tab index
  kHistoryFooter = 2,   // value: the mode
  kHistorySecondButton = 3,
  kHistoryPanel = 4,
};

struct HistoryHit {
  int kind = kHistoryOutside;
  int value = -1;

  friend bool operator==(const HistoryHit&, const HistoryHit&) = default;
};

// Modes 1, 2 and 4 carry a second button directly above the footer button.
HistoryHit hitTestHistoryPanel(const PixelRect& panel, double x, double y, int mode, double scale);

inline constexpr int kBinderGridButtonCount = 9;
// The binder action behind each grid button, by button index.
inline constexpr std::array<int, kBinderGridButtonCount> kBinderGridActions{13, 2,  3, 4, 14,
                                                                            15, 16, 7, 17};
inline constexpr int kBinderMaxVisibleRows = 12;
inline constexpr int kBinderActionNone = 0;
inline constexpr int kBinderActionPageUp = 10;    // the left footer button
inline constexpr int kBinderActionPageDown = 11;  // the right footer button
inline constexpr int kBinderActionSelectSheet = 12;

PixelRect binderGridButton(const PixelRect& panel, int index);
PixelRect binderSheetRow(const PixelRect& panel, int index);
int binderVisibleRows(const PixelRect& panel);
PixelRect binderFooterButton(const PixelRect& panel, bool right);

struct BinderHit {
  int action = kBinderActionNone;
  std::ptrdiff_t sheet = -1;  // for kBinderActionSelectSheet

  friend bool operator==(const BinderHit&, const BinderHit&) = default;
};

// Rows count only while they show a sheet (firstVisible + row below sheetCount).
BinderHit hitTestBinderPanel(const PixelRect& panel, double x, double y, std::size_t sheetCount,
                             std::size_t firstVisible);

}  // namespace kv::ui
