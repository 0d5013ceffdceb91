// The state of one run of the print wizard ("Kalvenor Print"), its input handling and its
// painting: the page setup being edited, the printers, the print window and the last preflight
// review of it. The wizard's window delivers its canvas messages here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "platform/gfx/canvas.h"
#include "platform/text/ui_text.h"
#include "platform/ui/form_window.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/preflight/plot_preflight_types.h"

namespace kv {

class Document;

// What the wizard ends with.
inline constexpr std::uint8_t kPrintFlapCancelled = 0;
inline constexpr std::uint8_t kPrintFlapPlaced = 1;
inline constexpr std::uint8_t kPrintFlapSavePdf = 2;
inline constexpr std::uint8_t kPrintFlapPrint = 3;

// The hover targets.
inline constexpr std::uint32_t kPrintFlapHoverNone = 0;
inline constexpr std::uint32_t kPrintFlapHoverCancel = 1;
inline constexpr std::uint32_t kPrintFlapHoverSavePdf = 2;
inline constexpr std::uint32_t kPrintFlapHoverPrimary = 3;
inline constexpr std::uint32_t kPrintFlapHoverFit = 4;

// The keyboard steps of applyStep.
inline constexpr int kPrintFlapPreviousRow = 0;
inline constexpr int kPrintFlapNextRow = 1;
inline constexpr int kPrintFlapStepDown = 2;
inline constexpr int kPrintFlapStepUp = 3;
inline constexpr int kPrintFlapAutoFit = 4;
inline constexpr int kPrintFlapToggleOrientation = 5;

// The one control of the wizard's window: a canvas over the whole client area.
inline constexpr int kPrintFlapCanvasId = 1;
// The layout's design size in 96-DPI units; a smaller window shrinks it uniformly.
inline constexpr float kPrintFlapLayoutWidth = 850.0f;
inline constexpr float kPrintFlapLayoutHeight = 650.0f;

inline constexpr std::string_view kPrintScaleRefused =
    "Enter a positive 1:N denominator, e.g. 100 or 1:100.";
inline constexpr std::string_view kPrintScaleCaption = "Kalvenor  |  Print Scale";
inline constexpr std::string_view kPlotPreflightCaption = "Kalvenor  |  Plot Preflight";

// The controls' rectangles in layout units, written by each paint; an empty rectangle (right not
// beyond left) is never hit.
struct PrintFlapHitRects {
  std::array<platform::CanvasRect, 3> rows{};  // paper, scale, orientation
  std::array<platform::CanvasRect, 3> rowMinus{};
  std::array<platform::CanvasRect, 3> rowPlus{};
  platform::CanvasRect drawingUnit;
  platform::CanvasRect marginMinus;
  platform::CanvasRect marginPlus;
  platform::CanvasRect fitToSheet;
  platform::CanvasRect printerPrevious;
  platform::CanvasRect printerNext;
  platform::CanvasRect preflightLine;
  platform::CanvasRect savePdf;
  platform::CanvasRect primary;  // PRINT, or PLACE BOX in placement mode
  platform::CanvasRect cancel;
};

class PrintFlapPanel final : public platform::ui::FormHandler {
 public:
  unsigned dpi = 96;
  float uiScale = 1.0f;  // the layout scale of the last paint
  ui::PlotSetup setup;   // the working copy
  std::uint8_t activeRow = 0;
  Vec2 windowSize;  // of the print window, in drawing units
  std::uint8_t theme = 0;
  std::uint8_t result = kPrintFlapCancelled;
  bool placementMode = false;
  bool mouseTracked = false;
  std::uint32_t hoverTarget = kPrintFlapHoverNone;
  PrintFlapHitRects hits;
  std::vector<std::string> printers;  // UTF-8, the default first
  std::size_t selectedPrinter = 0;
  const Document* document = nullptr;
  Aabb2 printWindow;
  bool hasPrintWindow = false;
  PlotPreflightReview review;
  double preflightDenominator = -1.0;  // what the review was made for; -1 for none
  std::uint64_t reviewsMade = 0;
  bool markupVisible = true;
  bool scaleEditing = false;
  std::string scaleText;

  // Keyboard steps (kPrintFlapPreviousRow..kPrintFlapToggleOrientation).
  void applyStep(platform::ui::FormWindow& window, int kind);
  // Makes the row active, ends a scale entry and steps the row's setting.
  void stepRow(platform::ui::FormWindow& window, int row, int step);
  void refreshWindowSize();
  // Reviews the print window again when the effective scale changed since the last review.
  void refreshPreflight();

  // Texts the painting shows: the SCALE row's value, the status line (the preflight line in
  // output mode) and the two lines under the sheet preview.
  std::string scaleValueText() const;
  std::string statusLineText() const;
  std::string paperCaptionText() const;
  std::string printableSpanText() const;

  // The whole window on an image of its size; scale is pixels per 96-DPI unit.
  void paint(platform::Canvas& canvas, float widthDip, float heightDip);
  // A drawing point on the sheet preview, in layout units, for the last painted sheet.
  platform::CanvasPoint previewPoint(Vec2 point) const;
  // The same in double, before any rounding to the canvas's floats.
  Vec2 previewPosition(Vec2 point) const;

  void onCreate(platform::ui::FormWindow&) override {}
  void onClick(platform::ui::FormWindow&, int) override {}
  void paintSwatch(int, platform::ImageCanvas&, double, bool) override {}
  void paintCanvas(int id, platform::ImageCanvas& canvas, double scale) override;
  void onCanvasMessage(platform::ui::FormWindow& window, int id,
                       const platform::ui::WindowMessage& message) override;

 private:
  struct TextFormats {
    std::unique_ptr<platform::UiTextFormat> small;
    std::unique_ptr<platform::UiTextFormat> button;
    std::unique_ptr<platform::UiTextFormat> value;
    std::unique_ptr<platform::UiTextFormat> title;
  };
  // Where the last sheet preview put the print window box and the sheet, in layout units.
  struct SheetFrame {
    double boxLeft = 0.0;
    double boxTop = 0.0;
    double sheetWidth = 0.0;
    double sheetHeight = 0.0;
    double paperWidthMm = 1.0;
    double paperHeightMm = 1.0;
    double denominator = 1.0;
  };

  void onKeyDown(platform::ui::FormWindow& window, std::uint32_t key);
  void onScaleEntryKey(platform::ui::FormWindow& window, std::uint32_t key);
  void onCharacter(platform::ui::FormWindow& window, std::uint32_t character);
  void onMouseMove(platform::ui::FormWindow& window, platform::CanvasPoint point);
  void onLeftButton(platform::ui::FormWindow& window, platform::CanvasPoint point);
  void onWheel(platform::ui::FormWindow& window, int delta);
  // False, with the warning shown and the entry still open, when the typed text is refused.
  bool commitScaleEntry(platform::ui::FormWindow& window);
  void endScaleEntry();
  void outputAction(platform::ui::FormWindow& window, std::uint8_t action);
  void primaryAction(platform::ui::FormWindow& window);
  void finish(platform::ui::FormWindow& window, std::uint8_t outcome);
  void nextPrinter(int step);
  // A client point in pixels as layout units.
  platform::CanvasPoint layoutPoint(std::int64_t lParam) const;

  bool ensureTextFormats();
  void paintSheetPreview(platform::Canvas& canvas, const platform::CanvasRect& panel);
  void drawRow(platform::Canvas& canvas, int row, const platform::CanvasRect& rect,
               std::string_view label, std::string_view value);
  void drawButton(platform::Canvas& canvas, const platform::CanvasRect& rect, std::string_view text,
                  bool primary, bool hovered);
  void drawLabel(platform::Canvas& canvas, const platform::CanvasRect& rect, std::string_view text,
                 platform::UiTextFormat* format, platform::CanvasColor color,
                 platform::TextAlignment alignment);
  static void strokeRoundedRect(platform::Canvas& canvas, const platform::CanvasRect& rect,
                                platform::CanvasColor color, double width, float radius);
  TextFormats formats_;
  SheetFrame sheet_;
};

}  // namespace kv
