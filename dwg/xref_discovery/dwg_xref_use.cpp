// The XREF use collector: which blocks can reach a reference, the counts of those that cannot,
// and the walk of those that can, on explicit stacks.
#include "dwg/xref_discovery/dwg_xref_use.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv::dwg_xref_use {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  // Compares against the room left above b, because a + b could wrap before it was tested.
  return a > kSaturated - b ? kSaturated : a + b;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
  // The zero test also protects the division by b below.
  if (a == 0 || b == 0) return 0;
  return a > kSaturated / b ? kSaturated : a * b;
}

struct Counts {
  std::uint64_t cycles = 0;
  std::uint64_t invalid = 0;

  // Adds the counts of a nested block as if it were visited the given number of times, holding at
  // the maximum instead of wrapping.
  void add(const Counts& other, std::uint64_t times) {
    cycles = saturatingAdd(cycles, saturatingMultiply(other.cycles, times));
    invalid = saturatingAdd(invalid, saturatingMultiply(other.invalid, times));
  }
};

// Zero, one and negative counts all mean one row or column, so a cell count or a divisor built
// from this is at least 1.
std::uint64_t raisedCount(std::int32_t count) {
  return count < 2 ? 1 : std::uint64_t(count);
}

std::uint64_t cellCount(const DwgStagedEntity& insert) {
  // Each factor is below 2^31, so the product fits 64 bits without saturation.
  return raisedCount(insert.columns) * raisedCount(insert.rows);
}

// Collects the uses in stages that share per-block tables indexed by definition. Blocks that reach
// a reference are walked cell by cell; the others only contribute counts stored in memo_. An
// instance serves one run, since run() moves the result out.
class Collector {
 public:
  Collector(const DwgStagingDocument& staging, std::uint64_t placementLimit)
      : staging_(staging),
        count_(staging.blocks.size()),
        placementLimit_(placementLimit),
        owned_(count_ + 1),
        reaches_(count_, 0),
        onPath_(count_, 0),
        memo_(count_) {}

  // The order is fixed: each later stage reads owned_, the counting skips blocks marked in
  // reaches_, and the walk dereferences memo_ entries that the counting filled.
  Collection run() {
    indexInserts();
    markBlocksReachingReferences();
    countBlocksReachingNone();
    walkFromModelSpace();
    out_.cycleCount = saturatingAdd(out_.cycleCount, counts_.cycles);
    out_.invalidTargetCount = saturatingAdd(out_.invalidTargetCount, counts_.invalid);
    return std::move(out_);
  }

 private:
  // One nested block being walked: the INSERT that placed it, the cell and the member reached.
  struct WalkFrame {
    std::size_t owner = 0;  // count_ for model space
    const DwgStagedEntity* insert = nullptr;
    // parent stays fixed while the block is walked; cell is parent combined with the placement of
    // the current array cell, and setCell rebuilds it for each one.
    AffineFunction2D parent;
    AffineFunction2D cell;
    std::uint64_t cellIndex = 0;
    std::size_t member = 0;
    // How many blocks are nested around the members of this frame: 0 in model space, 1 in a block
    // placed there.
    std::uint64_t childDepth = 0;
  };

  // One block of a cycle being counted along its nesting path.
  struct CountFrame {
    std::size_t block = 0;
    std::size_t member = 0;
    // The cells of the INSERT that entered this block. The sum covers a single cell and is
    // multiplied when the frame closes.
    std::uint64_t times = 1;
    Counts sum;
  };

  // Must hold before a target is used as an index into any of the per-block tables.
  bool validTarget(std::int32_t target) const {
    return target >= 0 && std::uint64_t(target) < count_;
  }
  bool isReference(std::size_t block) const { return staging_.blocks[block].isReference; }
  const DwgStagedEntity& member(std::size_t owner, std::size_t index) const {
    return staging_.entities[owned_[owner][index]];
  }

  void indexInserts() {
    for (std::size_t i = 0; i < staging_.entities.size(); ++i) {
      const DwgStagedEntity& entity = staging_.entities[i];
      if (entity.type != 8) continue;
      // A negative owner means model space, kept in the extra last row. An owner at or past count_
      // matches no row and its entity is left out.
      if (entity.ownerDefinition < 0) {
        owned_[count_].push_back(i);
      } else if (std::uint64_t(entity.ownerDefinition) < count_) {
        owned_[std::size_t(entity.ownerDefinition)].push_back(i);
      }
    }
  }

  // A block reaches a reference when one of its INSERTs places a reference definition or a
  // block that does. The contents of reference definitions are never walked.
  void markBlocksReachingReferences() {
    // Reversed links, from a placed block to the blocks that place it, let the mark spread
    // upwards. If A places B and B places a reference, B is queued first, and popping it then
    // marks A.
    std::vector<std::vector<std::size_t>> placedBy(count_);
    std::vector<std::size_t> pending;
    for (std::size_t owner = 0; owner < count_; ++owner) {
      if (isReference(owner)) continue;
      for (std::size_t index = 0; index < owned_[owner].size(); ++index) {
        const std::int32_t target = member(owner, index).definitionIndex;
        if (!validTarget(target)) continue;
        if (isReference(std::size_t(target))) {
          // Queued only while still unmarked, so an owner with several references enters the list
          // once.
          if (!reaches_[owner]) pending.push_back(owner);
          reaches_[owner] = 1;
        } else {
          placedBy[std::size_t(target)].push_back(owner);
        }
      }
    }
    while (!pending.empty()) {
      const std::size_t block = pending.back();
      pending.pop_back();
      for (std::size_t owner : placedBy[block]) {
        if (reaches_[owner]) continue;
        reaches_[owner] = 1;
        pending.push_back(owner);
      }
    }
  }

  // Blocks below model space that reach no reference, grouped into strongly connected
  // components and counted sinks first (Tarjan's order), each component once.
  void countBlocksReachingNone() {
    std::vector<std::uint8_t> needed(count_, 0);
    std::vector<std::size_t> pending;
    auto need = [&](std::int32_t target) {
      // Setting the flag when a block is queued lets cyclic definitions end. Blocks that reach a
      // reference are followed too, because blocks that reach none may lie below them.
      if (!validTarget(target) || isReference(std::size_t(target)) || needed[target]) return;
      needed[target] = 1;
      pending.push_back(std::size_t(target));
    };
    for (std::size_t index = 0; index < owned_[count_].size(); ++index)
      need(member(count_, index).definitionIndex);
    while (!pending.empty()) {
      const std::size_t block = pending.back();
      pending.pop_back();
      for (std::size_t index = 0; index < owned_[block].size(); ++index)
        need(member(block, index).definitionIndex);
    }
    component_.assign(count_, kNone);
    // order holds visit numbers, with kNone for unvisited; low holds the smallest visit number
    // known to be reachable within the open component.
    std::vector<std::size_t> order(count_, kNone), low(count_, 0), stack;
    std::vector<std::uint8_t> onStack(count_, 0);
    std::size_t nextOrder = 0, nextComponent = 0;
    struct Frame {
      std::size_t block;
      std::size_t member;
    };
    std::vector<Frame> frames;
    for (std::size_t start = 0; start < count_; ++start) {
      // A block that reaches no reference cannot place one that does, so starting only from such
      // blocks keeps the whole search among them.
      if (!needed[start] || reaches_[start] || order[start] != kNone) continue;
      frames.push_back({start, 0});
      order[start] = low[start] = nextOrder++;
      stack.push_back(start);
      onStack[start] = 1;
      while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.member < owned_[frame.block].size()) {
          // The member index advances before any push, because push_back on frames may move them
          // and leave this reference dangling.
          const std::int32_t target = member(frame.block, frame.member++).definitionIndex;
          if (!validTarget(target) || isReference(std::size_t(target))) continue;
          const std::size_t next = std::size_t(target);
          if (order[next] == kNone) {
            order[next] = low[next] = nextOrder++;
            stack.push_back(next);
            onStack[next] = 1;
            frames.push_back({next, 0});
          } else if (onStack[next]) {
            low[frame.block] = std::min(low[frame.block], order[next]);
          }
          continue;
        }
        const std::size_t block = frame.block;
        // Closing a frame does what returning from a recursive call would: the parent takes over
        // the lower low value.
        frames.pop_back();
        if (!frames.empty())
          low[frames.back().block] = std::min(low[frames.back().block], low[block]);
        // Equal values mean nothing below leads further back, so the block and everything above it
        // on the stack form one component.
        if (low[block] != order[block]) continue;
        std::vector<std::size_t> members;
        std::size_t taken = kNone;
        do {
          taken = stack.back();
          stack.pop_back();
          onStack[taken] = 0;
          component_[taken] = nextComponent;
          members.push_back(taken);
        } while (taken != block);
        ++nextComponent;
        // Runs after the whole component is numbered, since the count compares component numbers.
        // Members are counted one by one because the result depends on where the cycle is entered.
        for (std::size_t each : members)
          memo_[each] = countComponentMember(each);
      }
    }
  }

  // The counts of one visit of the block, entered from outside its component: blocks of other
  // components are already counted; within the component the nesting path decides.
  Counts countComponentMember(std::size_t start) {
    // Suppose A places B in 2 cells and B places A once. Entered at A, B's frame has times 2 and
    // finds A on the path, giving 1 * 2 = 2 cycles. Entered at B, A's INSERT finds B on the path,
    // giving 1.
    std::vector<CountFrame> frames{{start, 0, 1, {}}};
    onPath_[start] = 1;
    Counts result;
    while (!frames.empty()) {
      CountFrame& frame = frames.back();
      if (frame.member == owned_[frame.block].size()) {
        // The scaled total is taken into a local because the pop below destroys the frame it comes
        // from.
        Counts sum;
        sum.add(frame.sum, frame.times);
        onPath_[frame.block] = 0;
        frames.pop_back();
        (frames.empty() ? result : frames.back().sum).add(sum, 1);
        continue;
      }
      const DwgStagedEntity& insert = member(frame.block, frame.member++);
      const std::int32_t target = insert.definitionIndex;
      if (!validTarget(target)) {
        frame.sum.invalid = saturatingAdd(frame.sum.invalid, 1);
      } else if (onPath_[target]) {
        // An INSERT that closes a cycle counts once, whatever its own rows and columns; the walk
        // from model space does the same.
        frame.sum.cycles = saturatingAdd(frame.sum.cycles, 1);
      } else if (component_[target] == component_[start]) {
        onPath_[target] = 1;
        frames.push_back({std::size_t(target), 0, cellCount(insert), {}});
      } else {
        // The entry is filled by now: components finish sinks first, so any other component placed
        // from here is already counted.
        frame.sum.add(*memo_[target], cellCount(insert));
      }
    }
    return result;
  }

  // Finds the entry of a definition or appends an empty one. The reference lasts only until the
  // next append to uses.
  Use& useOf(std::size_t definition) {
    auto [it, added] = usePosition_.try_emplace(definition, out_.uses.size());
    if (added) out_.uses.push_back(Use{definition, 0, {}, {}});
    return out_.uses[it->second];
  }

  void placeReference(const DwgStagedEntity& insert, const AffineFunction2D& parent,
                      std::uint64_t depth) {
    const std::size_t target = std::size_t(insert.definitionIndex);
    const DwgStagedBlock& block = staging_.blocks[target];
    Use& use = useOf(target);
    // An array placed directly in model space stays one placement carrying its counts, while a
    // deeper one is expanded. An array of 3 columns and 2 rows gives one placement with 3 and 2 at
    // depth 0, but six placements with 1 and 1 below that.
    const bool keepArray = depth == 0;
    const std::uint64_t columns = keepArray ? 1 : raisedCount(insert.columns);
    const std::uint64_t rows = keepArray ? 1 : raisedCount(insert.rows);
    for (std::uint64_t j = 0; j < rows; ++j) {
      for (std::uint64_t i = 0; i < columns; ++i) {
        // Both limits are tested before anything is changed, so useCount still equals the number
        // of placements stored when the error is set.
        if (use.useCount == std::numeric_limits<std::uint32_t>::max()) {
          out_.error = "XREF INSERT count overflow for BLOCK " + block.name;
          return;
        }
        if (placements_ >= placementLimit_) {
          out_.error = "XREF INSERT placement limit exceeded for BLOCK " + block.name;
          return;
        }
        // For a kept array only i = 0 and j = 0 run, so its placement sits at the first cell.
        const Vec2 offset{double(i) * insert.columnSpacing, double(j) * insert.rowSpacing};
        const AffineFunction2D local = insertPlacementTransform(insert, block.basePoint, offset);
        ++use.useCount;
        ++placements_;
        if (!insert.handle.empty()) use.insertHandles.push_back(insert.handle);
        XrefTreeDb::Placement placement;
        placement.handle = insert.handle;
        placement.reserved = -1;
        placement.layerIndex = insert.layerIndex;
        placement.color = insert.colour;
        placement.colorByLayer = insert.colourByLayer ? 1 : 0;
        placement.linetypeByLayer = insert.linetypeByLayer ? 1 : 0;
        placement.linetypeId = std::int16_t(insert.linetypeCode);
        placement.linetypeScale = insert.linetypeScale;
        placement.transform = AffineFunction2D::compose(parent, local);
        placement.columnCount = keepArray ? std::int32_t(raisedCount(insert.columns)) : 1;
        placement.rowCount = keepArray ? std::int32_t(raisedCount(insert.rows)) : 1;
        placement.columnSpacing = keepArray ? insert.columnSpacing : 0.0;
        placement.rowSpacing = keepArray ? insert.rowSpacing : 0.0;
        placement.clip = insert.clip;
        use.placements.push_back(std::move(placement));
      }
    }
  }

  // Cells run along a row first: with 3 columns, cellIndex 4 gives i = 1 and j = 1. The frame must
  // belong to a block, as model space has neither an INSERT nor a base point.
  void setCell(WalkFrame& frame) const {
    const std::uint64_t columns = raisedCount(frame.insert->columns);
    const std::uint64_t i = frame.cellIndex % columns, j = frame.cellIndex / columns;
    const Vec2 offset{double(i) * frame.insert->columnSpacing,
                      double(j) * frame.insert->rowSpacing};
    const Vec2 base = staging_.blocks[frame.owner].basePoint;
    frame.cell = AffineFunction2D::compose(frame.parent,
                                           insertPlacementTransform(*frame.insert, base, offset));
  }

  void walkFromModelSpace() {
    std::vector<WalkFrame> frames(1);
    frames[0].owner = count_;
    // An error set by placeReference is noticed here and ends the walk, whatever frames remain.
    while (!frames.empty() && out_.error.empty()) {
      WalkFrame& frame = frames.back();
      if (frame.member == owned_[frame.owner].size()) {
        // At the end of its members a block starts again for the next cell, staying on the path
        // meanwhile. Model space has no INSERT and is passed through once.
        if (frame.insert && ++frame.cellIndex < cellCount(*frame.insert)) {
          frame.member = 0;
          setCell(frame);
          continue;
        }
        // The model space index equals count_, one past the end of onPath_.
        if (frame.owner < count_) onPath_[frame.owner] = 0;
        frames.pop_back();
        continue;
      }
      const DwgStagedEntity& insert = member(frame.owner, frame.member++);
      const std::int32_t target = insert.definitionIndex;
      // The order of these tests matters. The later ones index by target, and a reference
      // definition has neither a reaches_ mark nor a memo_ entry, so it must be caught before the
      // block counts are used.
      if (!validTarget(target)) {
        counts_.invalid = saturatingAdd(counts_.invalid, 1);
      } else if (isReference(std::size_t(target))) {
        placeReference(insert, frame.cell, frame.childDepth);
      } else if (!reaches_[target]) {
        counts_.add(*memo_[target], cellCount(insert));
      } else if (onPath_[target]) {
        counts_.cycles = saturatingAdd(counts_.cycles, 1);
      } else if (frame.childDepth >= count_) {
        out_.error = "BLOCK recursion depth exceeds definition count";
      } else {
        // The child is filled from frame before the push, which may move the frames and invalidate
        // that reference.
        WalkFrame child;
        child.owner = std::size_t(target);
        child.insert = &insert;
        child.parent = frame.cell;
        child.childDepth = frame.childDepth + 1;
        onPath_[target] = 1;
        setCell(child);
        frames.push_back(std::move(child));
      }
    }
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  const DwgStagingDocument& staging_;
  const std::size_t count_;
  const std::uint64_t placementLimit_;
  std::vector<std::vector<std::size_t>> owned_;  // INSERT entity indices; model space last
  std::vector<std::uint8_t> reaches_;
  std::vector<std::uint8_t> onPath_;
  // Set only for blocks below model space that reach no reference; the others stay empty and must
  // not be dereferenced.
  std::vector<std::optional<Counts>> memo_;
  std::vector<std::size_t> component_;
  std::unordered_map<std::size_t, std::size_t> usePosition_;
  // Counts across all definitions, whereas useCount belongs to one.
  std::uint64_t placements_ = 0;
  Counts counts_;
  Collection out_;
};

}  // namespace

Collection collect(const DwgStagingDocument& staging, std::uint64_t placementLimit) {
  return Collector(staging, placementLimit).run();
}

}  // namespace kv::dwg_xref_use
