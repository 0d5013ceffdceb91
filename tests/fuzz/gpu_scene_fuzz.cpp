// libFuzzer target for GPU scene inputs on the software device: raw records of every array, a
// frame and a view box go through the metadata (refused or one record per seed), the cull
// (never more instances than seeds) and a frame drawn into a small canvas (refused without
// touching it, or drawn).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "compute/compute_accelerator.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "compute/internal/software_compute.h"
#include "compute/internal/software_scene_mirror.h"
#include "platform/gfx/canvas.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Records of one array a run takes at most, and the canvas side it draws into.
constexpr std::size_t kMaxRecords = 64;
// Viewport sides are drawn from 0 to this value, so a frame can be empty or smaller than the
// canvas.
constexpr std::uint32_t kMaxCanvasSide = 64;

// Reads the input front to back. offset_ never passes the end, so remaining() cannot wrap around.
class FuzzBytes {
 public:
  explicit FuzzBytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t remaining() const { return data_.size() - offset_; }

  // Copies raw bytes, so T must be trivially copyable and a float may come out as NaN or infinity.
  // When fewer bytes are left than T needs, the rest stays zero.
  template <class T>
  T take() {
    T value{};
    const std::size_t n = std::min(sizeof(T), remaining());
    std::memcpy(static_cast<void*>(&value), data_.data() + offset_, n);
    offset_ += n;
    return value;
  }

  // A leading byte gives the count, capped by the whole records left: byte 200 asks for 200 % 65 =
  // 5, but 40 bytes left hold only two records of 16 bytes. Unused bytes go to the next array.
  template <class Record>
  std::vector<Record> records() {
    const std::size_t wanted = take<std::uint8_t>() % (kMaxRecords + 1);
    const std::size_t count = std::min(wanted, remaining() / sizeof(Record));
    std::vector<Record> out(count);
    for (Record& record : out)
      record = take<Record>();
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kv::compute;
  FuzzBytes bytes({data, size});
  GpuSceneInput scene;
  scene.frame.stepX = bytes.take<float>();
  scene.frame.stepY = bytes.take<float>();
  DwgGpuSceneCache queries;
  queries.gridBox = {-1000, -1000, 1000, 1000};
  // The query side gets the same steps as the scene's frame, so both work from one pair of values,
  // however odd.
  queries.stepX = scene.frame.stepX;
  queries.stepY = scene.frame.stepY;
  // The four values are taken in order and not sorted, so the box may be inverted.
  const kv::Aabb2 view{bytes.take<float>(), bytes.take<float>(), bytes.take<float>(),
                       bytes.take<float>()};
  DwgSceneFrameParams frame;
  frame.zoom = bytes.take<float>();
  frame.centreX = bytes.take<float>();
  frame.centreY = bytes.take<float>();
  frame.scissorRight = bytes.take<float>();
  frame.scissorBottom = bytes.take<float>();
  frame.viewportWidth = bytes.take<std::uint8_t>() % (kMaxCanvasSide + 1);
  frame.viewportHeight = bytes.take<std::uint8_t>() % (kMaxCanvasSide + 1);
  frame.editFlags = bytes.take<std::uint8_t>();
  frame.editTargetGroupLow = bytes.take<std::uint8_t>();
  const bool withStates = (bytes.take<std::uint8_t>() & 1u) != 0;
  // The order of these calls fixes the input layout; changing it gives saved inputs another
  // meaning.
  scene.prototypes = bytes.records<PrototypeMeta>();
  scene.sceneVertices = bytes.records<SceneVertex>();
  scene.seeds = bytes.records<SceneSeed>();
  scene.paintRecords = bytes.records<PaintRecord>();
  scene.instanceClips = bytes.records<ClipMeta>();
  scene.clipRegions = bytes.records<ClipRegion>();
  scene.clipVertices = bytes.records<TopologyPoint>();

  const auto device = makeSoftwareCompute();
  if (!device->isAvailable()) return 0;
  SceneMetadataResult result;
  // A refusal is a valid outcome and ends the run; past this point the metadata must match the
  // seeds one to one.
  if (!device->sceneMetadata(scene, result)) return 0;
  require(result.metadata.size() == scene.seeds.size());
  // The checks need members of the software mirror, so the general mirror pointer is cast down to
  // it.
  auto* mirror = dynamic_cast<SoftwareSceneMirror*>(result.mirror.get());
  if (mirror == nullptr) return 0;
  const DwgGpuSceneQuery query = queries.makeQuery(view);
  if (mirror->dispatchQuery(query))
    require(mirror->visibleInstances().size() <= scene.seeds.size());

  // Left empty unless the flag byte was odd, so drawing is tried with and without states.
  std::vector<std::uint64_t> states;
  if (withStates) {
    // Bits 32 and 33 cycle through 0 to 3 over a fixed low part: prototype 6 gives 6 % 4 = 2,
    // hence 0x200FFFFFF.
    for (std::size_t p = 0; p < scene.prototypes.size(); ++p)
      states.push_back(0xFFFFFFull | (std::uint64_t{p % 4} << 32));
  }
  kv::platform::ImageCanvas canvas(static_cast<int>(kMaxCanvasSide),
                                   static_cast<int>(kMaxCanvasSide));
  // Tried even when the dispatch above returned false.
  const bool drawn = mirror->drawFrame(canvas, query, frame, states);
  if (!drawn) {
    // The canvas is new in each run, so a pixel other than 0 after a refusal means the frame was
    // partly drawn.
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x)
        require(canvas.pixel(x, y) == 0);
    }
  }
  return 0;
}
