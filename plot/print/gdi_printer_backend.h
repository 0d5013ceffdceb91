// The render back end of printing: the scene renderer's primitives mapped from drawing units to
// the printer's device pixels and drawn through its device, text in the program's two faces.
#pragma once

#include <cstdint>
#include <span>

#include "plot/print/printer_page.h"
#include "render/core/render_backend.h"

#include "platform/print/printer_device.h"

namespace kv::ui {

// The colour of the sheet: what is drawn in it leaves no mark.
inline constexpr std::uint32_t kPaperColour = 0xFFFFFF;

// The texts the printer's text operation fails with; the print job reports them after
// "printer render failed: ".
inline constexpr const char* kPrinterTextInvalidUtf8 = "Invalid UTF-8 in native printer text";
inline constexpr const char* kPrinterGlyphMissing =
    "CAD printer glyph missing from NanumGothic and OSIFont";
inline constexpr const char* kPrinterFontNotCreated = "Unable to create native CAD printer font";
inline constexpr const char* kPrinterFontUnavailable =
    "Bundled native CAD printer font unavailable";
inline constexpr const char* kPrinterTextNotMeasured =
    "Unable to measure native CAD printer glyphs";
inline constexpr const char* kPrinterTextFailed = "Native CAD printer text failed";

// Texts taller than this many device pixels are not printed: the text layout cannot size them.
inline constexpr double kMaxPrintedTextPixels = 1 << 20;

// v to the nearest 32-bit integer, halves away from zero; values beyond the range clamp to its
// ends and NaN gives 0.
std::int32_t nearestDeviceInt(double v);

// One rendering pass of a page. A dry run touches no device (device may then be null) and only
// prepares texts; the other pass draws everything on device. Selection, lock and reference
// marks of a style are ignored: a selected entity prints in its own colour.
class GdiPrinterBackend final : public render::IRenderBackend {
 public:
  GdiPrinterBackend(bool dryRun, platform::PrinterDevice* device,
                    const PrinterPagePlacement& placement, const PrinterPageMetrics& metrics);

  void beginFrame(const render::FrameInfo& frame) override;
  void drawLine(Vec2 a, Vec2 b, const render::PrimitiveStyle& style) override;
  void fillPolygon(std::span<const Vec2> points, const render::PrimitiveStyle& style) override;
  void drawDot(Vec2 centre, double size, const render::PrimitiveStyle& style) override;
  // Throws std::runtime_error with one of the texts above.
  void drawText(const render::TextPrimitive& text, const render::PrimitiveStyle& style) override;

  // The device pixels that cover a drawing-space area: left and top edges taken down, right
  // and bottom edges up (the top edge comes from the area's maximum y).
  platform::DeviceRect coveringDeviceRect(const Aabb2& area) const;

  // Only the drawing-space window prints, even where the page shows more of the drawing.
  void clipToWindow(const Aabb2& window);

  // Whether something drawn so far marks the sheet: a primitive in another colour than the
  // paper's that reaches the page (and the window). Always false in a dry run.
  bool markedSheet() const { return markedSheet_; }

 private:
  // Drawing coordinates to device pixels, before rounding.
  Vec2 toDevice(Vec2 point) const;
  platform::DevicePoint toDevicePoint(Vec2 point) const;
  // The page in device pixels grown by grow on every side: what is clipped to in double before
  // rounding, so far-off coordinates never reach the device.
  Aabb2 pageArea(double grow) const;
  std::int32_t penWidth(double dips) const;
  // Notes a primitive drawn in rgb that may reach the ink area.
  void noteDrawn(std::uint32_t rgb, bool reachesInkArea);

  bool dryRun_;
  platform::PrinterDevice* device_;
  PrinterPagePlacement placement_;
  PrinterPageMetrics metrics_;
  // Device pixels where a mark shows: the page, narrowed to the window when there is one.
  Aabb2 inkArea_;
  bool markedSheet_ = false;
};

}  // namespace kv::ui
