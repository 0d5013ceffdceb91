// The queue of thin lines and its flush: small flushes draw their lines in order, large ones sort
// them into tiles and draw tile by tile, bands of tiles on the workers when the batch has them,
// and a full queue of a batch with workers is drawn behind the caller.
#include "platform/gfx/internal/thin_line_batch.h"

#include <cairo.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/compute/worker_pool.h"

namespace kv::platform::internal {

ThinLineBatch::ThinLineBatch(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

ThinLineBatch::~ThinLineBatch() {
  if (!behind_.valid()) return;
  try {
    behind_.get();
  } catch (...) {
    // A batch going away has no caller left to tell; its pixels go with it.
  }
}

void ThinLineBatch::takeClip(const DeviceClip& clip) {
  const DeviceClip bounded{std::max(clip.left, 0.0), std::max(clip.top, 0.0),
                           std::min(clip.right, static_cast<double>(width_)),
                           std::min(clip.bottom, static_cast<double>(height_))};
  if (!lines_.empty() && (bounded.left != clip_.left || bounded.top != clip_.top ||
                          bounded.right != clip_.right || bounded.bottom != clip_.bottom)) {
    flush();
  }
  clip_ = bounded;
}

void ThinLineBatch::add(double x0, double y0, double x1, double y1, double width, std::uint32_t rgb,
                        const DeviceClip& clip) {
  takeClip(clip);
  lines_.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                    static_cast<float>(y1), static_cast<float>(width * 0.5),
                    0xFF000000u | (rgb & 0xFFFFFFu)});
  if (lines_.size() >= kMaxQueuedLines) flushFullQueue();
}

void ThinLineBatch::addMapped(std::span<const CanvasLine> lines, double scaleX, double scaleY,
                              double dx, double dy, const DeviceClip& clip) {
  takeClip(clip);
  while (!lines.empty()) {
    const std::size_t taken = std::min(lines.size(), kMaxQueuedLines - lines_.size());
    for (const CanvasLine& line : lines.first(taken)) {
      lines_.push_back(
          {static_cast<float>(scaleX * line.from.x + dx),
           static_cast<float>(scaleY * line.from.y + dy),
           static_cast<float>(scaleX * line.to.x + dx), static_cast<float>(scaleY * line.to.y + dy),
           static_cast<float>(line.width * scaleX * 0.5), 0xFF000000u | (line.rgb & 0xFFFFFFu)});
    }
    lines = lines.subspan(taken);
    if (lines_.size() >= kMaxQueuedLines) flushFullQueue();
  }
}

void ThinLineBatch::flushFullQueue() {
  if (workers_ != nullptr && workers_->workerCount() > 0) {
    flushBehind();
  } else {
    flush();
  }
}

void ThinLineBatch::flush() {
  finishBehind();
  if (lines_.empty()) return;
  drawQueue(lines_, clip_);
  lines_.clear();
}

void ThinLineBatch::flushBehind() {
  finishBehind();
  drawing_.swap(lines_);
  lines_.clear();
  drawingClip_ = clip_;
  try {
    behind_ = std::async(std::launch::async, [this] { drawQueue(drawing_, drawingClip_); });
  } catch (const std::system_error&) {
    // Without a thread to spare the queue is drawn now.
    drawQueue(drawing_, drawingClip_);
  }
}

void ThinLineBatch::finishBehind() {
  if (behind_.valid()) behind_.get();
}

void ThinLineBatch::drawQueue(const std::vector<QueuedLine>& lines, const DeviceClip& clip) {
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(surface_);
  const PixelRows target{cairo_image_surface_get_data(surface_),
                         cairo_image_surface_get_stride(surface_), width_, height_};
  if (target.data != nullptr && clip.right > clip.left && clip.bottom > clip.top) {
    if (lines.size() < kMinTiledLines) {
      const PixelWindow everything{0, 0, width_, height_};
      for (const QueuedLine& line : lines)
        coverage_.draw(line, clip, target, everything);
    } else {
      drawInTiles(lines, clip, target);
    }
  }
  cairo_surface_mark_dirty(surface_);
}

namespace {

constexpr int kCacheLineBytes = 64;

void prefetchPixels(const PixelRows& target, const PixelWindow& window) {
  for (int row = window.top; row < window.bottom; ++row) {
    const unsigned char* first = target.data + static_cast<std::ptrdiff_t>(row) * target.stride +
                                 static_cast<std::ptrdiff_t>(window.left) * 4;
    const unsigned char* end = first + static_cast<std::ptrdiff_t>(window.right - window.left) * 4;
    for (const unsigned char* at = first; at < end; at += kCacheLineBytes)
      __builtin_prefetch(at, 1);
  }
}

}  // namespace

template <typename Task>
void ThinLineBatch::forEachTask(std::size_t count, const Task& task) {
  if (workers_ != nullptr && workers_->workerCount() > 0 && count > 1) {
    workers_->run(count, [&task](std::uint64_t i) { task(static_cast<std::size_t>(i)); });
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    task(i);
}

// A line of several tiles is drawn in each, every tile cutting it to its own pixels; the rows
// of a line are worked out alike in any tile, so the picture is that of drawing the lines in
// order.
void ThinLineBatch::drawInTiles(const std::vector<QueuedLine>& lines, const DeviceClip& clip,
                                const PixelRows& target) {
  const auto bands = static_cast<std::size_t>((height_ + kTileRows - 1) / kTileRows);
  const auto columns = static_cast<std::size_t>((width_ + kTileColumns - 1) / kTileColumns);
  const std::size_t tiles = bands * columns;
  const std::size_t chunks = (lines.size() + kSortingChunkLines - 1) / kSortingChunkLines;
  const auto forEachTileOfChunk = [&](std::size_t chunk, auto&& use) {
    const std::size_t end = std::min(lines.size(), (chunk + 1) * kSortingChunkLines);
    for (std::size_t i = chunk * kSortingChunkLines; i < end; ++i) {
      const TileSpan& span = lineTiles_[i];
      for (std::size_t band = span.firstBand; band < span.endBand; ++band)
        for (std::size_t column = span.firstColumn; column < span.endColumn; ++column)
          use(band * columns + column, i);
    }
  };
  // Each chunk counts into a row of its own, so that no two threads write one cache line.
  lineTiles_.resize(lines.size());
  chunkTiles_.assign(chunks * tiles, 0);
  forEachTask(chunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(lines.size(), (chunk + 1) * kSortingChunkLines);
    for (std::size_t i = chunk * kSortingChunkLines; i < end; ++i) {
      const PixelWindow pixels = pixelsOfLine(lines[i], clip);
      TileSpan& span = lineTiles_[i];
      span = {};
      if (pixels.right <= pixels.left || pixels.bottom <= pixels.top) continue;
      span = {static_cast<std::uint16_t>(pixels.top / kTileRows),
              static_cast<std::uint16_t>((pixels.bottom - 1) / kTileRows + 1),
              static_cast<std::uint16_t>(pixels.left / kTileColumns),
              static_cast<std::uint16_t>((pixels.right - 1) / kTileColumns + 1)};
    }
    std::uint32_t* counts = chunkTiles_.data() + chunk * tiles;
    forEachTileOfChunk(chunk, [&](std::size_t tile, std::size_t) { ++counts[tile]; });
  });
  // Tile by tile, then chunk by chunk: each count becomes the first place of its lines.
  tileStarts_.resize(tiles + 1);
  std::uint32_t total = 0;
  for (std::size_t tile = 0; tile < tiles; ++tile) {
    tileStarts_[tile] = total;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
      total += std::exchange(chunkTiles_[chunk * tiles + tile], total);
  }
  tileStarts_[tiles] = total;
  tileLines_.resize(total);
  forEachTask(chunks, [&](std::size_t chunk) {
    std::uint32_t* places = chunkTiles_.data() + chunk * tiles;
    forEachTileOfChunk(chunk, [&](std::size_t tile, std::size_t line) {
      tileLines_[places[tile]++] = lines[line];
    });
  });
  const auto windowOf = [&](std::size_t band, std::size_t column) {
    const int left = static_cast<int>(column) * kTileColumns;
    const int top = static_cast<int>(band) * kTileRows;
    return PixelWindow{left, top, std::min(left + kTileColumns, width_),
                       std::min(top + kTileRows, height_)};
  };
  forEachTask(bands, [&](std::size_t band) {
    LineCoverage coverage;
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t tile = band * columns + column;
      // A sparse frame touches most pixels only once or twice: the next tile's pixels are asked
      // for while this one is drawn, so that its lines do not each wait for memory.
      if (column + 1 < columns && tileStarts_[tile + 1] < tileStarts_[tile + 2])
        prefetchPixels(target, windowOf(band, column + 1));
      const PixelWindow window = windowOf(band, column);
      for (std::uint32_t k = tileStarts_[tile]; k < tileStarts_[tile + 1]; ++k)
        coverage.draw(tileLines_[k], clip, target, window);
    }
  });
}

}  // namespace kv::platform::internal
