// A printer device that records every call with its integer arguments, measures a text run as
// 10 pixels per byte, and answers text runs with a chosen status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print/printer_device.h"

namespace kv::test {

// One shape for every kind of call; fields a kind does not set keep their defaults, so kind tells
// which ones carry data.
struct RecordedCall {
  std::string kind;  // "clip", "line", "polygon", "ellipse", "text"
  // Both ends of a line, the vertices of a polygon, or the single origin of a text run.
  std::vector<platform::DevicePoint> points;
  platform::DeviceRect rect;
  std::int32_t pen = 0;
  std::uint32_t colour = 0;
  double opacity = 1.0;  // polygons
  bool nonZero = false;
  std::string face;
  std::int32_t height = 0;
  std::int32_t escapement = 0;
  std::string text;
};

class RecordingPrinterDevice final : public platform::PrinterDevice {
 public:
  static constexpr std::int32_t kPixelsPerByte = 10;

  // The reference points into calls, and the next record() may move the vector's storage, so each
  // method fills its entry before returning.
  RecordedCall& record(const char* kind) {
    calls.emplace_back();
    calls.back().kind = kind;
    return calls.back();
  }

  void intersectClip(const platform::DeviceRect& rect) override {
    RecordedCall& call = record("clip");
    call.rect = rect;
  }
  void drawLine(platform::DevicePoint a, platform::DevicePoint b, std::int32_t penWidth,
                std::uint32_t colour) override {
    RecordedCall& call = record("line");
    call.points = {a, b};
    call.pen = penWidth;
    call.colour = colour;
  }
  void fillPolygon(std::span<const platform::DevicePoint> points,
                   const platform::DeviceFill& fill) override {
    RecordedCall& call = record("polygon");
    call.points.assign(points.begin(), points.end());
    call.colour = fill.colour;
    call.opacity = fill.opacity;
    call.nonZero = fill.nonZero;
  }
  void drawEllipse(const platform::DeviceRect& box, std::int32_t penWidth,
                   std::uint32_t colour) override {
    RecordedCall& call = record("ellipse");
    call.rect = box;
    call.pen = penWidth;
    call.colour = colour;
  }
  // The run is recorded before the status is looked at, so runs that are not drawn show up in
  // calls too. The width counts UTF-8 bytes and not characters: "A3" gives 20 pixels, and a single
  // "é" also gives 20.
  platform::DeviceTextResult drawTextRun(const platform::DeviceTextRun& run) override {
    RecordedCall& call = record("text");
    call.points = {run.origin};
    call.colour = run.colour;
    call.face = run.face;
    call.height = run.height;
    call.escapement = run.escapement;
    call.text = run.utf8;
    if (textStatus != platform::DeviceTextStatus::Drawn) return {textStatus, 0};
    return {textStatus, static_cast<std::int32_t>(run.utf8.size()) * kPixelsPerByte};
  }

  std::vector<RecordedCall> calls;
  // Anything but Drawn makes later text runs report a width of 0.
  platform::DeviceTextStatus textStatus = platform::DeviceTextStatus::Drawn;
};

}  // namespace kv::test
