// The printer device of one page: draws device pixels on a Cairo canvas whose units are points,
// and text in the faces of the program's private font collection through Pango.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/print/printer_device.h"

typedef struct _PangoContext PangoContext;

namespace kv::platform {

class Canvas;
class PrivateFontCollection;

// The page's device resolution and where its printable area starts on the sheet, in pixels.
struct DeviceGeometry {
  double dpiX = 600.0;
  double dpiY = 600.0;
  double printableOffsetX = 0.0;
  double printableOffsetY = 0.0;
};

// Consecutive lines of one pen and colour are stroked as one path (the same ink, far fewer
// operations in the file); anything else drawn, and the device's end, strokes them first.
class CairoPrinterDevice final : public PrinterDevice {
 public:
  // The canvas draws in points from the sheet's top-left corner. fonts may be null: every text
  // run then fails as a substituted face.
  CairoPrinterDevice(Canvas& canvas, const PrivateFontCollection* fonts,
                     const DeviceGeometry& geometry);
  ~CairoPrinterDevice() override;
  CairoPrinterDevice(const CairoPrinterDevice&) = delete;
  CairoPrinterDevice& operator=(const CairoPrinterDevice&) = delete;

  void intersectClip(const DeviceRect& rect) override;
  void drawLine(DevicePoint a, DevicePoint b, std::int32_t penWidth, std::uint32_t colour) override;
  void fillPolygon(std::span<const DevicePoint> points, const DeviceFill& fill) override;
  void drawEllipse(const DeviceRect& box, std::int32_t penWidth, std::uint32_t colour) override;
  DeviceTextResult drawTextRun(const DeviceTextRun& run) override;

 private:
  void strokePendingLines();
  // Whether the collection really loads this face when asked for it, known once per face.
  bool faceAvailable(std::string_view face);

  Canvas& canvas_;
  PangoContext* pango_ = nullptr;
  bool linesPending_ = false;
  std::int32_t pendingPen_ = 0;
  std::uint32_t pendingColour_ = 0;
  std::vector<std::pair<std::string, bool>> faces_;
};

}  // namespace kv::platform
