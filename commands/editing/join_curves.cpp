// Chaining open pieces end to end into one polyline.
#include "commands/editing/join_curves.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "commands/editing/curve_sampling.h"
#include "commands/editing/new_records.h"
#include "document/document.h"
#include "render/geometry/within_distance.h"

namespace kv {

namespace {

using Vertices = std::vector<PolylineVertex>;

// Reads every selected entity as an open run of vertices, grows one chain from the first run by
// attaching the others at either end, then adds the chain and erases the inputs. pieceVertices
// does the reading, Joiner decides where a run meets the chain, and attach splices it in. The
// store is only read until the whole chain is built, so each refusal leaves the document
// unchanged. A vertex's bulge and widths describe the segment that leaves it, which is why
// splicing has to carry them over at the shared vertex.
std::optional<Vertices> pieceVertices(const GeometryStore& store, std::uint64_t id) {
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = store.findLine(id);
    if (!line || line->isRay) return std::nullopt;
    return Vertices{{line->a, 0.0, 0.0, 0.0}, {line->b, 0.0, 0.0, 0.0}};
  }
  if (kind != static_cast<std::uint8_t>(EntityKind::kPolyline) &&
      kind != static_cast<std::uint8_t>(EntityKind::kCurve)) {
    return std::nullopt;
  }
  const PathRecord* path = store.pathRecord(id);
  if (!path || path->closed) return std::nullopt;
  Vertices vertices;
  // A polyline brings its bulges and widths along. A curve, or a polyline record without vertices,
  // comes in as its stored points joined by straight segments.
  if (path->kind == EntityKind::kPolyline && !path->vertices.empty()) {
    vertices = path->vertices;
  } else {
    for (const Vec2 p : store.pathPoints(id))
      vertices.push_back({p, 0.0, 0.0, 0.0});
  }
  // Joiner reads both ends of a piece and attach drops one vertex of it, so anything shorter than
  // a segment must stop here.
  if (vertices.size() < 2) return std::nullopt;
  return vertices;
}

// Which end of the chain a piece meets, and whether it must be turned round first.
enum class Pairing { kEndToStart, kEndToEnd, kStartToEnd, kStartToStart };

// The pieces are held by reference, so the vector must outlive the joiner, and the used flags
// given to branched must run parallel to it.
struct Joiner {
  const std::vector<Vertices>& pieces;
  double tolerance;

  bool meets(Vec2 a, Vec2 b) const { return render::withinDistance(a, b, tolerance); }

  bool touches(const Vertices& piece, Vec2 chainEnd) const {
    return meets(chainEnd, piece.front().point) || meets(chainEnd, piece.back().point);
  }

  // At each chain end the pairing that needs no reversal is tried first. The order decides the
  // result when a piece could meet both ends: it then goes on the chain's end.
  std::optional<Pairing> pairing(const Vertices& chain, const Vertices& piece) const {
    const Vec2 chainStart = chain.front().point;
    const Vec2 chainEnd = chain.back().point;
    if (meets(chainEnd, piece.front().point)) return Pairing::kEndToStart;
    if (meets(chainEnd, piece.back().point)) return Pairing::kEndToEnd;
    if (meets(chainStart, piece.back().point)) return Pairing::kStartToEnd;
    if (meets(chainStart, piece.front().point)) return Pairing::kStartToStart;
    return std::nullopt;
  }

  // Two unused pieces meeting one chain end make a branch.
  bool branched(const Vertices& chain, const std::vector<bool>& used) const {
    int atStart = 0;
    int atEnd = 0;
    // A piece whose two ends both touch the same chain end counts once there, so it does not make
    // a branch by itself.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (used[i]) continue;
      if (touches(pieces[i], chain.front().point)) ++atStart;
      if (touches(pieces[i], chain.back().point)) ++atEnd;
    }
    return atStart > 1 || atEnd > 1;
  }
};

// The piece is taken by value because it may be reversed here; the caller's list stays as it was
// read.
void attach(Vertices& chain, Vertices piece, Pairing pairing) {
  if (pairing == Pairing::kEndToEnd || pairing == Pairing::kStartToStart) {
    reversePolylineVertices(piece);
  }
  if (pairing == Pairing::kEndToStart || pairing == Pairing::kEndToEnd) {
    // The shared vertex stays in the chain once. Its point is the chain's, but it now starts the
    // piece's first segment and so needs that segment's bulge and widths. Joining (0,0),(5,0) with
    // (5,0),(9,0) gives three vertices, not four.
    PolylineVertex& last = chain.back();
    last.bulge = piece.front().bulge;
    last.startWidth = piece.front().startWidth;
    last.endWidth = piece.front().endWidth;
    chain.insert(chain.end(), piece.begin() + 1, piece.end());
    return;
  }
  // Here the piece's last vertex is the one dropped, since the chain's first vertex already
  // carries the data of the segment it starts.
  chain.insert(chain.begin(), piece.begin(), piece.end() - 1);
}

}  // namespace

std::optional<std::uint64_t> joinCurves(Document& document, std::span<const std::uint64_t> ids,
                                        double tolerance) {
  if (ids.size() < 2 || !std::isfinite(tolerance) || tolerance < 0.0) return std::nullopt;
  std::vector<Vertices> pieces;
  pieces.reserve(ids.size());
  std::unordered_set<std::uint64_t> seen;
  for (const std::uint64_t id : ids) {
    if (!seen.insert(id).second) return std::nullopt;
    std::optional<Vertices> piece = pieceVertices(document.store, id);
    if (!piece) return std::nullopt;
    pieces.push_back(std::move(*piece));
  }
  const Joiner joiner{pieces, tolerance};
  Vertices chain = pieces.front();
  std::vector<bool> used(pieces.size(), false);
  used[0] = true;
  for (std::size_t step = 1; step < pieces.size(); ++step) {
    // A loop that has closed cannot take more pieces.
    if (joiner.meets(chain.front().point, chain.back().point)) return std::nullopt;
    // This has to come before the search below, which would otherwise take the first of two rival
    // pieces without notice.
    if (joiner.branched(chain, used)) return std::nullopt;
    bool attached = false;
    for (std::size_t i = 0; i < pieces.size() && !attached; ++i) {
      if (used[i]) continue;
      const std::optional<Pairing> pairing = joiner.pairing(chain, pieces[i]);
      if (!pairing) continue;
      attach(chain, pieces[i], *pairing);
      used[i] = true;
      attached = true;
    }
    if (!attached) return std::nullopt;
  }
  bool closed = false;
  if (chain.size() >= 3 && joiner.meets(chain.front().point, chain.back().point)) {
    // The last vertex repeats the first; the one before it keeps the closing segment's data.
    chain.pop_back();
    closed = true;
  }
  // The style is read while the first input still exists; the loop at the end erases it.
  const EntityStyle style = document.store.entityStyleOrDefault(ids.front());
  NewRecords added(document.store);
  std::uint64_t joined = 0;
  added.addAll([&](NewRecords& records) { joined = records.polyline(chain, closed, style); });
  for (const std::uint64_t id : ids)
    document.store.eraseEntity(id);
  return joined;
}

}  // namespace kv
