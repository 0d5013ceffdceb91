// The exact coverage of one thin line's butt-capped stroke over the pixels of a range of rows,
// blended over them: the rasteriser the thin-line batch runs for each queued line.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::platform::internal {

// A device-pixel rectangle lines may touch: left and top included, right and bottom excluded.
struct DeviceClip {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// One line in device pixels with its opaque 0xFFRRGGBB colour.
struct QueuedLine {
  float x0, y0, x1, y1;
  float halfWidth;
  std::uint32_t argb;
};

// The 32-bit premultiplied ARGB pixels drawn on.
struct PixelRows {
  unsigned char* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// A rectangle of whole pixels: left and top included, right and bottom excluded.
struct PixelWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The pixels the line's stroke may touch within the clip; an empty window (right <= left or
// bottom <= top) when it touches none: no length, coordinates that are not numbers, or outside
// the clip.
PixelWindow pixelsOfLine(const QueuedLine& line, const DeviceClip& clip);

// The working memory of one thread's drawing; it keeps its room between lines.
class LineCoverage {
 public:
  // Blends the line, cut to the clip (which lies within the pixels), over the pixels of the
  // window (which lies within them too) only. Each row's coverage is worked out alike whatever
  // the window, so drawing a line window by window gives the pixels of drawing it whole.
  void draw(const QueuedLine& line, const DeviceClip& clip, const PixelRows& target,
            const PixelWindow& window);

 private:
  // Row by row, from the pieces of the edges within the row: a row whose pieces span at most four
  // pixels (every row of a sub-pixel line, and of a thin one at any slant but a flat one) gets
  // their coverage side by side from the mean share of each pixel right of each piece; a wider
  // one accumulates the signed area of its pieces cell by cell and sums the cells.
  void fillPolygon(const float* xs, const float* ys, int count, std::uint32_t argb,
                   const PixelRows& target, const PixelWindow& window);
#if defined(__SSE2__)
  // fillPolygon of the four corners (16-byte aligned) of a rectangle the clip leaves whole, its
  // edges side by side: the same pixels with fewer instructions and no branch per edge.
  void fillQuad(const float* xs, const float* ys, float minY, float maxY, std::uint32_t argb,
                const PixelRows& target, const PixelWindow& window);
#endif

  std::vector<float> row_;
};

}  // namespace kv::platform::internal
