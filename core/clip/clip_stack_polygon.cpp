// Clipping a filled polygon by a prepared stack: triangulate, then cut pieces by clip triangles.
#include "core/clip/clip_stack.h"
#include "core/polygon/polygon_clip.h"
#include "core/polygon/triangulate_polygon.h"

namespace kv {

namespace {

using Piece = std::vector<Vec2>;

// The parts of piece inside the counter-clockwise triangle: the piece cut by each edge.
void keepInsideTriangle(const Piece& piece, const Triangle& triangle, std::vector<Piece>& out) {
  Piece rest = piece;
  for (std::size_t e = 0; e < 3 && !rest.empty(); ++e)
    rest = clipPolygonToHalfPlane(rest, triangle[e], triangle[(e + 1) % 3], true);
  if (!rest.empty()) out.push_back(std::move(rest));
}

// The parts of fragment outside the triangle: what lies right of an edge leaves at that edge;
// what is left of all three edges lies inside and is dropped.
void keepOutsideTriangle(const Piece& fragment, const Triangle& triangle, std::vector<Piece>& out) {
  Piece rest = fragment;
  for (std::size_t e = 0; e < 3 && !rest.empty(); ++e) {
    Piece right = clipPolygonToHalfPlane(rest, triangle[e], triangle[(e + 1) % 3], false);
    if (!right.empty()) out.push_back(std::move(right));
    rest = clipPolygonToHalfPlane(rest, triangle[e], triangle[(e + 1) % 3], true);
  }
}

// The piece minus the clip polygon given by its triangles; false when the fragments overflow.
bool subtractTriangles(const Piece& piece, const std::vector<Triangle>& triangles,
                       std::vector<Piece>& out) {
  std::vector<Piece> fragments{piece};
  for (const Triangle& triangle : triangles) {
    std::vector<Piece> next;
    for (const Piece& fragment : fragments) {
      keepOutsideTriangle(fragment, triangle, next);
      if (next.size() > kMaxClipPieces) return false;
    }
    fragments = std::move(next);
    if (fragments.empty()) break;
  }
  for (Piece& fragment : fragments)
    out.push_back(std::move(fragment));
  return true;
}

Aabb2 boundsOf(std::span<const Vec2> polygon) {
  Aabb2 box;
  for (Vec2 v : polygon)
    box.expand(v);
  return box;
}

}  // namespace

bool ClipStack::clipPolygon(std::span<const Vec2> polygon, std::vector<Piece>& out) const {
  out.clear();
  if (polygon.size() <= 2) return true;
  if (entries.empty()) {
    out.emplace_back(polygon.begin(), polygon.end());
    return true;
  }
  if (!boxMayBeVisible(boundsOf(polygon))) return true;

  std::vector<Triangle> triangles;
  if (!triangulatePolygon(polygon, triangles)) return false;
  std::vector<Piece> pieces;
  pieces.reserve(triangles.size());
  for (const Triangle& t : triangles)
    pieces.push_back({t[0], t[1], t[2]});

  for (const PreparedClipEntry& entry : entries) {
    std::vector<Triangle> clipTriangles;
    if (!triangulatePolygon(entry.polygon, clipTriangles)) return false;
    std::vector<Piece> next;
    for (const Piece& piece : pieces) {
      if (entry.inverted) {
        if (!subtractTriangles(piece, clipTriangles, next)) return false;
      } else {
        for (const Triangle& triangle : clipTriangles)
          keepInsideTriangle(piece, triangle, next);
      }
      if (next.size() > kMaxClipPieces) return false;
    }
    pieces = std::move(next);
    if (pieces.empty()) return true;
  }
  out = std::move(pieces);
  return true;
}

}  // namespace kv
