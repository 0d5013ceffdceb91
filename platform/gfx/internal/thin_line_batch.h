// Thin opaque lines queued in device pixels and rasterised straight into an image surface by the
// exact area their butt-capped stroke covers in each pixel, far cheaper per line than a stroke
// through the drawing library when a frame holds hundreds of thousands of them. With workers, a
// full queue is drawn behind the caller while it queues the next.
#pragma once

#include <cstdint>
#include <future>
#include <span>
#include <vector>

#include "platform/gfx/canvas_shapes.h"
#include "platform/gfx/internal/line_coverage.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kv::platform {

class WorkerPool;

namespace internal {

// Lines at most this wide (device pixels) are queued; wider ones are stroked as usual.
inline constexpr double kMaxBatchedLineWidth = 3.0;
// A flush runs when this many lines wait, which bounds the queue's memory.
inline constexpr std::size_t kMaxQueuedLines = 262144;
// Large flushes draw the image in tiles of this many columns and rows, each tile's lines in
// queue order: a tile's pixels stay in the first-level cache while its lines are drawn, where
// random lines over a large image would fetch a new cache line of pixels for almost every line.
// A band of tiles across the image is one task for the workers.
inline constexpr int kTileColumns = 128;
inline constexpr int kTileRows = 32;
// Smaller flushes draw their lines in order at once.
inline constexpr std::size_t kMinTiledLines = 4096;
// Lines are sorted into tiles in chunks of this many, a chunk a task.
inline constexpr std::size_t kSortingChunkLines = 16384;

class ThinLineBatch {
 public:
  // The surface must be a 32-bit premultiplied ARGB image that outlives the batch.
  explicit ThinLineBatch(cairo_surface_t* surface);
  // Waits for a queue still being drawn.
  ~ThinLineBatch();
  ThinLineBatch(const ThinLineBatch&) = delete;
  ThinLineBatch& operator=(const ThinLineBatch&) = delete;

  // Bands of tiles of large flushes are drawn on the pool's workers and the caller; without one the
  // caller draws them all. Each pixel sees the same lines in the same order either way, so the
  // picture does not depend on the number of threads. With workers a full queue is drawn on a
  // thread of its own while the caller queues the next one, which waits for it when it is full
  // in turn; nothing else may touch the surface's pixels before flush returns. The pool must
  // outlive the batch.
  void setWorkers(WorkerPool* workers) { workers_ = workers; }

  // Queues one line in device pixels with an opaque 0xRRGGBB colour; every line queued before
  // the next flush shares clip, which the caller keeps the same by flushing before it changes.
  void add(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb,
           const DeviceClip& clip);
  // Queues each line as add would with its ends mapped by x * scaleX + dx, y * scaleY + dy and
  // its width times scaleX: a caller's run of lines at once, the clip compared once for all.
  void addMapped(std::span<const CanvasLine> lines, double scaleX, double scaleY, double dx,
                 double dy, const DeviceClip& clip);
  bool pending() const { return !lines_.empty() || behind_.valid(); }
  // Draws every queued line in order onto the surface's pixels and empties the queue; a queue
  // drawn behind the caller is finished first.
  void flush();

 private:
  // Draws the lines in order under the clip.
  void drawQueue(const std::vector<QueuedLine>& lines, const DeviceClip& clip);
  // The clip of the image's pixels within clip; a queue under another clip is drawn first.
  void takeClip(const DeviceClip& clip);
  // Draws the full queue: behind the caller with workers, else now.
  void flushFullQueue();
  // Hands the full queue to a thread of its own, once the one before is drawn.
  void flushBehind();
  // Returns once the queue drawn behind the caller, if any, is drawn.
  void finishBehind();
  void drawInTiles(const std::vector<QueuedLine>& lines, const DeviceClip& clip,
                   const PixelRows& target);
  // task(i) for i below count, on the workers when there are any.
  template <typename Task>
  void forEachTask(std::size_t count, const Task& task);

  cairo_surface_t* surface_;
  int width_;
  int height_;
  DeviceClip clip_;
  WorkerPool* workers_ = nullptr;
  std::vector<QueuedLine> lines_;
  // The full queue being drawn behind the caller, its clip, and its drawing.
  std::vector<QueuedLine> drawing_;
  DeviceClip drawingClip_;
  std::future<void> behind_;
  LineCoverage coverage_;
  // The tiled flush's work: per chunk of lines and tile, the count and then the next place of
  // the chunk's lines in that tile; where each tile's lines start, and after the last where they
  // end; and every tile's lines in queue order, tile after tile, copied so that a tile reads its
  // lines in one sweep.
  std::vector<std::uint32_t> chunkTiles_;
  std::vector<std::uint32_t> tileStarts_;
  std::vector<QueuedLine> tileLines_;
  // Per queued line, the bands and columns of tiles it may touch, ends excluded.
  struct TileSpan {
    std::uint16_t firstBand = 0, endBand = 0, firstColumn = 0, endColumn = 0;
  };
  std::vector<TileSpan> lineTiles_;
};

}  // namespace internal
}  // namespace kv::platform
