// The window chrome in its painting order, the top bar's logo tile and its NOTICE and
// version-store buttons.
#include <algorithm>
#include <chrono>

#include "app/feeds/notice_controller.h"
#include "app/shell/layout/layout.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/theme/ui_theme.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasRect;
using platform::TextAlignment;

// The logo picture in the assets folder beside the programs: 40 by 40 pixels with alpha.
constexpr char kLogoFile[] = "kalvenor_logo.png";
// The button springs step by this much on the first frame, when no interval is known yet.
constexpr double kFirstFrameSeconds = 1.0 / 60.0;

// The top bar's buttons are placed from the window's right edge.
CanvasRect noticeButtonRect(float width) {
  // For a window 1200 wide this button spans 1088 to 1182 and the version-store button 980 to
  // 1078, leaving 10 between them. The two share a height, so widening one means moving the other.
  return {width - 112.0f, 8.0f, width - 18.0f, 38.0f};
}

CanvasRect versionStoreButtonRect(float width) {
  return {width - 220.0f, 8.0f, width - 122.0f, 38.0f};
}

}  // namespace

// Paint order is stacking order here: what is drawn later covers what came before. The bars come
// first, then the drawing chrome or the version-store page, then the washes, and the panels that
// open over them last.
void UiRenderer::drawWindowChrome(const ChromeFrame& frame) {
  // Layout and document are used throughout without further checks. The frame's other pointers may
  // be null and are tested where they are needed.
  if (!frame.layout || !frame.document) return;
  Layout& layout = *frame.layout;
  traceStep("hit regions");
  // Emptied before anything is painted, so that regions of the previous frame do not carry over
  // into this one.
  layout.hitRegions.clear();

  const auto now = std::chrono::steady_clock::now();
  // The time since the last painted chrome drives the button animation. A steady clock is used
  // because it never runs backwards, so the interval can't be negative even if the system time is
  // changed.
  const double seconds = lastChromeFrame_
                             ? std::chrono::duration<double>(now - *lastChromeFrame_).count()
                             : kFirstFrameSeconds;
  lastChromeFrame_ = now;
  // Has to come before the first button is drawn, so that the buttons of one frame share one time
  // step.
  buttonAnimator.beginFrame(seconds, reduceMotion != 0);

  traceStep("top bar");
  if (const auto brush = solidBrush(panelBackgroundColor())) fillRect(layout.ribbonBar, *brush);
  drawAppLogoButton(layout.logoTile);

  traceStep("quick bar");
  // An empty hovered or pressed command means there is none. Without the empty test, an item whose
  // own command is empty would compare equal to it and light up.
  for (const RibbonItem& item : layout.quickItems) {
    drawQuickAccessButton(item,
                          !frame.hoveredCommand.empty() && item.command == frame.hoveredCommand,
                          !frame.pressedCommand.empty() && item.command == frame.pressedCommand);
  }

  traceStep("notice");
  // With no notice controller the button is drawn in its plain state, the same as when everything
  // has been seen.
  const bool unseen = frame.notices && frame.notices->unseen();
  const CanvasRect notice = noticeButtonRect(layout.width);
  drawSurface(notice, 7.0f, unseen, false);
  drawPrimaryText(unseen ? "NOTICE !" : "NOTICE", notice, smallFormat.get(), TextAlignment::Center);
  traceStep("version store");
  const CanvasRect versionStore = versionStoreButtonRect(layout.width);
  drawSurface(versionStore, 7.0f, frame.versionStorePageOpen, false);
  drawPrimaryText("KalvGit", versionStore, smallFormat.get(), TextAlignment::Center);

  traceStep("document tabs");
  drawDocumentTabs(frame.documentTabs);

  // The version-store page takes the place of the rulers, ribbon, side panel, tab rail, pane
  // buttons and command browser. The top bar, command line and status bar are drawn in both cases.
  const bool drawingMode = !frame.versionStorePageOpen;
  if (drawingMode) {
    traceStep("rulers");
    drawRulers(layout, frame.viewScale, frame.viewCentre);
    traceStep("ribbon");
    drawRibbon(layout, frame.runningCommand, frame.hoveredCommand, frame.pressedCommand);
    traceStep("side panel");
    drawSidePanel(layout, *frame.document, frame.gridVisible, frame.layerColorPickerOpen,
                  frame.sidePanelTab, frame.lispLibrary, frame.renamingLayer, frame.renameText);
    // The solar panel is drawn into the side panel's tab, so it follows drawSidePanel and needs
    // its tab to be chosen as well as both of its data sources.
    if (frame.sidePanelTab == kSidePanelSolarTab && frame.solar && frame.sun) {
      traceStep("solar panel");
      drawSolarPanel(layout, *frame.solar, *frame.sun, frame.solarStatus, frame.sunDragActive,
                     frame.solarCalendarOpen, frame.solarCalendarYear, frame.solarCalendarMonth);
    }
  } else {
    traceStep("version store page");
    drawVersionStorePage(layout, *frame.document);
  }

  traceStep("command line");
  drawCommandLine(frame);
  // Suggestions are offered only while no command is running.
  if (!frame.suggestions.empty() && frame.runningCommand.empty()) {
    traceStep("autocomplete");
    drawAutocompleteList(frame);
  }
  traceStep("status bar");
  drawStatusBar(layout, *frame.document, frame.gridVisible, frame.rulersVisible, frame.cursorX,
                frame.cursorY);

  if (drawingMode) {
    traceStep("tab rail");
    drawTabRail(frame.tabRail);
    if (frame.splitView) {
      traceStep("pane selector");
      drawPaneSelector(layout, *frame.splitView);
    }
  }

  // The washes go over bars that are already painted and before the browser, cards and menus,
  // which therefore stay untinted. The ribbon column and side panel are included only when they
  // were drawn this frame.
  drawTwilightWash(layout.ribbonBar);
  if (drawingMode) {
    drawTwilightWash(layout.ribbonTabColumn);
    drawTwilightWash(layout.sidePanel);
  }
  drawTwilightWash(layout.commandLine);
  drawTwilightWash(layout.statusBar);

  if (drawingMode && frame.commandBrowserShown) {
    traceStep("command browser");
    drawCommandBrowser(layout, frame.runningCommand, frame.commandBrowserHeight,
                       frame.commandBrowserScroll, frame.commandBrowserQuery,
                       frame.commandBrowserLines, frame.hoveredSuggestion,
                       frame.selectedSuggestion);
  }
  // Called whenever there is a split state; drawViewControlPanel returns at once if its popover is
  // closed.
  if (frame.splitView) {
    traceStep("view control");
    drawViewControlPanel(layout, *frame.splitView, frame.splitView->viewsPopoverOpen);
  }
  if (frame.importProgress && frame.importProgress->visible) {
    traceStep("import card");
    drawImportCard(layout, *frame.importProgress);
  }
  if (frame.gridSnapPanelOpen) {
    traceStep("grid snap panel");
    drawGridSnapPanel(layout, *frame.document);
  }
  traceStep("tab overflow");
  drawTabOverflowMenu(frame.documentTabs);
  // Drawn last, so an open notices panel lies over all other chrome.
  if (frame.noticePanelOpen && frame.notices) {
    traceStep("notices");
    drawNoticesPanel(layout.width, *frame.notices);
  }
}

void UiRenderer::drawPrimaryText(std::string_view text, const CanvasRect& rect,
                                 platform::UiTextFormat* format, TextAlignment alignment) {
  drawText(text, rect, format, textColor(), alignment);
}

void UiRenderer::loadAppLogo() {
  // A bitmap once loaded is kept and later calls return here. If loading gives none, the next
  // frame's call tries again.
  if (logoBitmap || !target()) return;
  logoBitmap = imageBitmap(programFolder_ / "assets" / kLogoFile);
}

void UiRenderer::drawAppLogoButton(const CanvasRect& rect) {
  if (!target()) return;
  if (const auto fill = solidBrush(cardFillColor()))
    fillRoundedRect(roundedRect(rect, 8.0f), *fill);
  loadAppLogo();
  const auto border = solidBrush(borderColor());
  // The border brush serves both the outline around the picture and the gem's strokes, so without
  // it only the tile's fill appears.
  if (!border) return;
  if (logoBitmap) {
    // The picture is inset by 4 on all sides to stay clear of the rounded border, which is stroked
    // after it.
    drawBitmap(*logoBitmap,
               {rect.left + 4.0f, rect.top + 4.0f, rect.right - 4.0f, rect.bottom - 4.0f}, 1.0);
    strokeRoundedRect(roundedRect(rect, 8.0f), *border, 0.95f);
    return;
  }
  // Without the picture: a small gem of eight strokes around the tile's centre.
  const float cx = (rect.left + rect.right) / 2.0f;
  // The gem spans 16 units both ways around the centre. With the centre at (20, 20), top and
  // bottom lie at y 12 and 28, and the side corners at x 12 and 28 with y 17 and 24.
  const float cy = (rect.top + rect.bottom) / 2.0f;
  const platform::CanvasPoint top{cx, cy - 8.0f};
  const platform::CanvasPoint bottom{cx, cy + 8.0f};
  const platform::CanvasPoint upperLeft{cx - 8.0f, cy - 3.0f};
  const platform::CanvasPoint upperRight{cx + 8.0f, cy - 3.0f};
  const platform::CanvasPoint lowerLeft{cx - 8.0f, cy + 4.0f};
  const platform::CanvasPoint lowerRight{cx + 8.0f, cy + 4.0f};
  constexpr float kGlyphStroke = 1.3f;
  drawLine(top, upperLeft, *border, kGlyphStroke);
  drawLine(top, upperRight, *border, kGlyphStroke);
  drawLine(upperLeft, bottom, *border, kGlyphStroke);
  drawLine(upperRight, bottom, *border, kGlyphStroke);
  drawLine(upperLeft, lowerLeft, *border, kGlyphStroke);
  drawLine(upperRight, lowerRight, *border, kGlyphStroke);
  drawLine(lowerLeft, bottom, *border, kGlyphStroke);
  drawLine(lowerRight, bottom, *border, kGlyphStroke);
}

}  // namespace kv::ui
