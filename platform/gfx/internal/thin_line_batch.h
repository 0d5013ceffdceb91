// Thin opaque lines queued in device pixels and rasterised straight into an image surface by the
// exact area their butt-capped stroke covers in each pixel, far cheaper per line than a stroke
// through the drawing library when a frame holds hundreds of thousands of them.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace kv::platform::internal {

// A device-pixel rectangle lines may touch: left and top included, right and bottom excluded.
struct DeviceClip {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Lines at most this wide (device pixels) are queued; wider ones are stroked as usual.
inline constexpr double kMaxBatchedLineWidth = 3.0;
// A flush runs when this many lines wait, which bounds the queue's memory.
inline constexpr std::size_t kMaxQueuedLines = 262144;

class ThinLineBatch {
 public:
  // The surface must be a 32-bit premultiplied ARGB image that outlives the batch.
  explicit ThinLineBatch(cairo_surface_t* surface);

  // Queues one line in device pixels with an opaque 0xRRGGBB colour; every line queued before
  // the next flush shares clip, which the caller keeps the same by flushing before it changes.
  void add(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb,
           const DeviceClip& clip);
  bool pending() const { return !lines_.empty(); }
  // Draws every queued line in order onto the surface's pixels and empties the queue.
  void flush();

 private:
  struct Line {
    float x0, y0, x1, y1;
    float halfWidth;
    std::uint32_t argb;
  };

  void sortRunsByTile();
  void rasterise(const Line& line, unsigned char* data, int stride);
  void fillPolygon(const float* xs, const float* ys, int count, std::uint32_t argb,
                   unsigned char* data, int stride);
  // The polygon's cells accumulated edge by edge over its whole box at once: for small boxes.
  void fillSmallPolygon(const float* xs, const float* ys, int count, int left, int top, int width,
                        int height, std::uint32_t argb, unsigned char* data, int stride);
  // Row by row, each row's cells spanning only what the polygon covers there: for long lines,
  // whose box is mostly empty.
  void fillPolygonByRows(const float* xs, const float* ys, int count, int firstRow, int endRow,
                         std::uint32_t argb, unsigned char* data, int stride);
  // Sums row cells into coverage and blends the colour over the pixels from column left on.
  void blendRow(const float* cells, std::size_t cellCount, int left, std::uint32_t argb,
                std::uint32_t* pixels) const;

  cairo_surface_t* surface_;
  int width_;
  int height_;
  DeviceClip clip_;
  std::vector<Line> lines_;
  std::vector<float> row_;
  std::vector<float> block_;
  std::vector<std::size_t> tileStarts_;
  std::vector<Line> sorted_;
};

}  // namespace kv::platform::internal
