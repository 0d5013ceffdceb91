// The placement of a raster image as its spatial source keeps it, the same fields the DWG and the
// DXF import write: where its frame stands, the size of one pixel and the count of its pixels.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "core/geometry/vec2.h"

namespace kv {

struct CadEntitySource;

struct ImageFrame {
  Vec2 insertion;      // the lower-left corner of the frame
  Vec2 u;              // one pixel along a row
  Vec2 v;              // one pixel up a column
  double width = 0.0;  // pixels along a row
  double height = 0.0;
};

// A spatial source holding the frame (in the plane: its heights are not kept).
std::shared_ptr<CadEntitySource> makeImageSource(const ImageFrame& frame);

// The frame of a source that holds one, mapped through the source's placement; empty for any
// other source (null included). Throws like decodeCadSourceFields for a malformed payload.
std::optional<ImageFrame> imageFrameOf(const CadEntitySource* source);

// Pixel coordinates, as an image's clip boundary gives them: x to the right from the left edge,
// y down from the top, each pixel's centre at whole numbers.
Vec2 imagePixelToWorld(const ImageFrame& frame, Vec2 pixel);
// Whether the clip corners, in pixel coordinates, are the frame's own four from the top-left
// corner on: the whole picture, unclipped.
bool isWholeImage(const ImageFrame& frame, std::span<const Vec2> pixels);

// The inverse, for a frame whose vectors span the plane; empty otherwise.
std::optional<Vec2> imageWorldToPixel(const ImageFrame& frame, Vec2 point);

}  // namespace kv
