// The software compute device beside plain single-threaded C++ of the same kernels and the
// scheduler's CPU back end on the same inputs: 52,560 sun directions (a year at ten-minute
// steps), metadata of 10^6 seeds, a cull of 10^6 instances, and a frame of 250,000 lines composited
// into a 1500 x 920 canvas against the canvas's own thin-line drawing of the same segments.
// Each *Ratio benchmark times both sides in one iteration and prints plain / device with each
// side's milliseconds; the seed benchmark also prints the device's first call, which maps all of
// its buffers afresh. The dispatch overhead runs the seed kernel on the caller alone beside the
// same plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "compute/compute_accelerator.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "compute/internal/compute_kernels.h"
#include "compute/internal/kernel_dispatch.h"
#include "compute/internal/kernel_words.h"
#include "compute/internal/scene_raster_kernel.h"
#include "compute/internal/software_compute.h"
#include "compute/internal/software_scene_mirror.h"
#include "core/geometry/spatial_grid_keyer.h"
#include "platform/compute/compute_device.h"
#include "platform/gfx/canvas.h"

namespace {

using namespace kv;
using namespace kv::compute;
using Clock = std::chrono::steady_clock;

// A fixed seed makes lineScene draw the same random sequence on each call, so runs of one build
// work on the same scene.
constexpr std::uint64_t kSeed = 0x6B5ull;
// 365 days of 144 ten-minute steps make 52,560.
constexpr std::size_t kSunInputs = 52560;
constexpr std::size_t kSeeds = 1000000;
constexpr std::size_t kFrameLines = 250000;
constexpr int kFrameWidth = 1500;
constexpr int kFrameHeight = 920;
// lineScene keys its origins on this box, and the cull and composite benchmarks give the same box
// to their query cache. If the two differed, query cells and seed cells would no longer mean the
// same places.
const Aabb2 kGrid{-800.0, -500.0, 800.0, 500.0};

// The clock is steady, so an adjustment of the system time during a run cannot distort an
// interval.
double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each side's mean time per iteration, so that a ratio can be read against its parts.
void perIterationMs(benchmark::State& state,
                    std::initializer_list<std::pair<const char*, double>> sides) {
  // The floor of 1 avoids dividing by zero when a benchmark was skipped before its first
  // iteration. A total of 0.6 s over 3 iterations is shown as 200 ms.
  const double iterations =
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  for (const auto& [name, totalSeconds] : sides)
    state.counters[name] = totalSeconds * 1000.0 / iterations;
}

// Place and north offset stay constant and the time moves on by one step per input, so the inputs
// differ in their first field alone.
std::vector<SunDirectionInput> year() {
  std::vector<SunDirectionInput> inputs;
  CivilTime time{2026, 1, 1, 0, 0, 0, -7.0};
  for (std::size_t i = 0; i < kSunInputs; ++i) {
    inputs.push_back({julianDay(time), 39.742, -105.178, 0.0});
    time.advanceTenMinutes();
  }
  return inputs;
}

// Splits a position into its grid cell, packed in two 32-bit words, and the remainder inside that
// cell. The cell carries the large part of the coordinate, so the remainder can be a float without
// losing much precision.
TopologyPoint key(const SpatialGridKeyer& keyer, Vec2 p) {
  const SpatialGridKey k = keyer.key(p);
  const auto w = topologyWords(k.key);
  return {w[0], w[1], static_cast<float>(k.residualX), static_cast<float>(k.residualY)};
}

// count line instances of a few hundred two-vertex prototypes over the grid.
GpuSceneInput lineScene(std::size_t count, double reach) {
  GpuSceneInput scene;
  // Two grids are in use: this one places instance origins in the drawing, and the next one places
  // prototype vertices inside the box from -1 to 1.
  const SpatialGridKeyer grid(kGrid);
  const SpatialGridKeyer local(Aabb2{-1.0, -1.0, 1.0, 1.0});
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (std::uint32_t p = 0; p < 256; ++p) {
    PrototypeMeta meta;
    meta.kind = 1;
    // Each prototype pushes exactly two vertices below, so prototype p starts at vertex 2 * p.
    // Adding a vertex there would break this offset.
    meta.vertexOffset = 2 * p;
    meta.vertexCount = 2;
    const TopologyPoint reference = key(local, {0, 0});
    meta.topoReference = {reference.word0, reference.word1};
    meta.topoReferenceResidualX = reference.residualX;
    meta.topoReferenceResidualY = reference.residualY;
    // The step is the width of the local box, 2, divided by the cell count, and so must follow the
    // box given to the local keyer.
    meta.topoStepX = static_cast<float>(2.0 / kTopologyMaxCellX);
    meta.topoStepY = static_cast<float>(2.0 / kTopologyMaxCellY);
    scene.prototypes.push_back(meta);
    // The second end is the first one mirrored through the local origin, so every prototype line
    // has its midpoint at the origin.
    const Vec2 a{unit(random), unit(random)};
    for (const Vec2 v : {a, Vec2{-a.x, -a.y}}) {
      const TopologyPoint t = key(local, v);
      scene.sceneVertices.push_back({{t.word0, t.word1}, t.residualX, t.residualY});
    }
  }
  // The frame carries the cell sizes of the drawing grid and the key of drawing point (0, 0), in
  // the same cell and residual form as the seeds.
  const SpatialGridKey origin = grid.key({0, 0});
  scene.frame = {grid.spanX / kTopologyMaxCellX, grid.spanY / kTopologyMaxCellY, origin.key,
                 origin.residualX, origin.residualY};
  // Origins stay 100 inside the grid in x and 80 in y, so an instance with a reach of 0.5 or 2
  // never crosses the grid's edge.
  std::uniform_real_distribution<double> x(-700.0, 700.0);
  std::uniform_real_distribution<double> y(-420.0, 420.0);
  for (std::size_t i = 0; i < count; ++i) {
    SceneSeed seed;
    seed.localBounds = {-1, -1, 1, 1};
    const TopologyPoint o = key(grid, {x(random), y(random)});
    seed.originTopology = {o.word0, o.word1};
    seed.originResidual = {o.residualX, o.residualY};
    // The two axes scale the prototype's box without turning it: a reach of 0.5 gives a box 1 unit
    // wide and a reach of 2 gives one 4 units wide.
    seed.dx = {static_cast<float>(reach), 0.0f};
    seed.dy = {0.0f, static_cast<float>(reach)};
    // The modulus has to equal the number of prototypes built above. Instance 257, for example,
    // uses prototype 1.
    seed.prototypeIndex = static_cast<std::uint32_t>(i % 256);
    seed.instanceIndex = static_cast<std::uint32_t>(i);
    scene.seeds.push_back(seed);
  }
  return scene;
}

void BM_SunDirectionsRatio(benchmark::State& state) {
  const std::vector<SunDirectionInput> inputs = year();
  const auto device = makeSoftwareCompute();
  const auto cpu = makeCpuAccelerator();
  // There is no return here because the benchmark loop runs no iterations once SkipWithError has
  // been called.
  if (!device->isAvailable()) state.SkipWithError("no software device");
  std::vector<SolarIn> solar;
  // The plain loop takes the inputs narrowed to floats and flattened to words. That preparation
  // happens here, before any timing, while the two library calls receive the original records.
  for (const SunDirectionInput& in : inputs)
    solar.push_back({static_cast<float>(in.daysSinceJ2000), static_cast<float>(in.latitude),
                     static_cast<float>(in.longitude), static_cast<float>(in.northOffset)});
  const std::vector<std::uint32_t> words = recordWords(std::span<const SolarIn>(solar));
  const std::uint32_t constants[4] = {static_cast<std::uint32_t>(kSunInputs), 0, 0, 0};
  // The kernel's outputs take four words per input for the direction and two for the angles.
  std::vector<std::uint32_t> directions(kSunInputs * 4);
  std::vector<std::uint32_t> angles(kSunInputs * 2);
  double deviceTime = 0, cpuTime = 0, plainTime = 0;
  std::vector<SunSample> samples;
  for (auto _ : state) {
    // One timer variable serves all three sides and is restarted just before each, so the
    // DoNotOptimize calls between them are not charged to any side.
    auto t = Clock::now();
    device->sunDirections(inputs, samples);
    deviceTime += seconds(t);
    benchmark::DoNotOptimize(samples.data());
    t = Clock::now();
    cpu->sunDirections(inputs, samples);
    cpuTime += seconds(t);
    t = Clock::now();
    for (std::uint32_t i = 0; i < kSunInputs; ++i)
      runSolarThread(i, constants, words, directions, angles);
    plainTime += seconds(t);
    benchmark::DoNotOptimize(directions.data());
  }
  // Both ratios have the device time below the line, so a value above 1 means the device was
  // faster: 12 ms over 3 ms gives 4.
  state.counters["cpu_backend_over_device"] = cpuTime / deviceTime;
  state.counters["plain_loop_over_device"] = plainTime / deviceTime;
  perIterationMs(state,
                 {{"device_ms", deviceTime}, {"cpu_backend_ms", cpuTime}, {"plain_ms", plainTime}});
  state.SetItemsProcessed(state.iterations() * kSunInputs);
}
BENCHMARK(BM_SunDirectionsRatio)->Unit(benchmark::kMillisecond);

void BM_SeedMetadataRatio(benchmark::State& state) {
  const GpuSceneInput scene = lineScene(kSeeds, 0.5);
  const auto device = makeSoftwareCompute();
  const auto cpu = makeCpuAccelerator();
  if (!device->isAvailable()) state.SkipWithError("no software device");
  const std::vector<std::uint32_t> seeds = recordWords(std::span<const SceneSeed>(scene.seeds));
  // The order of these words is the one runSeedThread reads: the two cell sizes as float bits,
  // then the seed count. The solar kernel's constants, by contrast, begin with the count.
  const std::uint32_t constants[4] = {floatWord(static_cast<float>(scene.frame.stepX)),
                                      floatWord(static_cast<float>(scene.frame.stepY)),
                                      static_cast<std::uint32_t>(kSeeds), 0};
  std::vector<std::uint32_t> meta(kSeeds * kRecordWords<SceneMeta>);
  double deviceTime = 0, cpuTime = 0, plainTime = 0, firstDeviceCall = 0;
  // Each side keeps its own result, as a caller that builds scenes again would, so that both
  // write into the memory of their last result.
  SceneMetadataResult deviceResult;
  // The two results are kept outside the loop on purpose. Declared inside it, they would be built
  // anew in each iteration and the first-call cost would show up every time.
  SceneMetadataResult cpuResult;
  for (auto _ : state) {
    auto t = Clock::now();
    device->sceneMetadata(scene, deviceResult);
    const double deviceCall = seconds(t);
    // Zero stands for "not measured yet", so later iterations leave the first duration alone. The
    // same call is also added to deviceTime and therefore weighs on the mean.
    if (firstDeviceCall == 0) firstDeviceCall = deviceCall;
    deviceTime += deviceCall;
    if (deviceResult.metadata.size() != kSeeds) state.SkipWithError("device metadata short");
    t = Clock::now();
    cpu->sceneMetadata(scene, cpuResult);
    cpuTime += seconds(t);
    t = Clock::now();
    // This loop starts from words that were flattened before the timing, while the device and the
    // CPU back end start from the scene itself.
    for (std::uint32_t i = 0; i < kSeeds; ++i)
      runSeedThread(i, constants, seeds, meta);
    plainTime += seconds(t);
    benchmark::DoNotOptimize(meta.data());
  }
  state.counters["cpu_backend_over_device"] = cpuTime / deviceTime;
  state.counters["plain_loop_over_device"] = plainTime / deviceTime;
  perIterationMs(state,
                 {{"device_ms", deviceTime}, {"cpu_backend_ms", cpuTime}, {"plain_ms", plainTime}});
  // The first call maps every buffer afresh, as a one-off scene build does.
  state.counters["device_first_call_ms"] = firstDeviceCall * 1000.0;
  state.SetItemsProcessed(state.iterations() * kSeeds);
}
// With three iterations fixed, the first device call makes up one third of the calls behind
// device_ms.
BENCHMARK(BM_SeedMetadataRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cost of the dispatch alone: the seed kernel over 10^6 seeds on a device whose groups all
// run on the calling thread, against the plain loop over the same words.
void BM_DispatchOverheadOneWorker(benchmark::State& state) {
  const GpuSceneInput scene = lineScene(kSeeds, 0.5);
  // Zero workers leaves the calling thread as the only one, so the difference from the plain loop
  // is the price of dispatching and not a gain from threads.
  const auto device = platform::ComputeDevice::createWithWorkers(0);
  if (!device) {
    state.SkipWithError("no software device");
    return;
  }
  const std::vector<std::uint32_t> seeds = recordWords(std::span<const SceneSeed>(scene.seeds));
  const std::uint32_t constants[4] = {floatWord(static_cast<float>(scene.frame.stepX)),
                                      floatWord(static_cast<float>(scene.frame.stepY)),
                                      static_cast<std::uint32_t>(kSeeds), 0};
  // Both sides write into this one buffer. It is filled with zeros on creation, so neither side
  // pays for touching its memory for the first time.
  std::vector<std::uint32_t> meta(kSeeds * kRecordWords<SceneMeta>);
  double deviceTime = 0, plainTime = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    // The kernel lambda captures the buffers by reference, which relies on the dispatch having
    // finished when it returns; the timing below relies on the same.
    if (!dispatchThreads(*device, kSeeds,
                         [&](std::uint32_t i) { runSeedThread(i, constants, seeds, meta); }))
      state.SkipWithError("dispatch refused");
    deviceTime += seconds(t);
    benchmark::DoNotOptimize(meta.data());
    t = Clock::now();
    for (std::uint32_t i = 0; i < kSeeds; ++i)
      runSeedThread(i, constants, seeds, meta);
    plainTime += seconds(t);
    benchmark::DoNotOptimize(meta.data());
  }
  // This ratio is the other way up from those of the other benchmarks: 1.05 means that dispatching
  // cost 5 percent more than the plain loop.
  state.counters["device_over_plain_loop"] = deviceTime / plainTime;
  perIterationMs(state, {{"device_ms", deviceTime}, {"plain_ms", plainTime}});
  state.SetItemsProcessed(state.iterations() * kSeeds);
}
BENCHMARK(BM_DispatchOverheadOneWorker)->Unit(benchmark::kMillisecond);

void BM_CullRatio(benchmark::State& state) {
  const GpuSceneInput scene = lineScene(kSeeds, 0.5);
  SceneMetadataResult result;
  makeSoftwareCompute()->sceneMetadata(scene, result);
  // The pointer is borrowed from result, which has to outlive it. The cast gives null both for an
  // absent mirror and for one of another type, so one test covers both.
  auto* mirror = dynamic_cast<SoftwareSceneMirror*>(result.mirror.get());
  if (mirror == nullptr) {
    state.SkipWithError("no mirror");
    return;
  }
  DwgGpuSceneCache queries;
  // The cache is used here only to build the query, so it gets just the grid box and cell sizes.
  // They must be those of the scene, or the query's centre would be keyed to other cells than the
  // seeds.
  queries.gridBox = kGrid;
  queries.stepX = scene.frame.stepX;
  queries.stepY = scene.frame.stepY;
  // The box covers 500 by 250 of the 1,400 by 840 area that holds the origins, so roughly a tenth
  // of the instances should be found.
  const DwgGpuSceneQuery query = queries.makeQuery({-200, -100, 300, 150});
  const std::vector<std::uint32_t> meta = recordWords(std::span<const SceneMeta>(result.metadata));
  // These are the query's fields laid out in the order runCullThread expects, with the instance
  // count at index 4. Floats go in as their bits, and the last two words are filled with zero.
  const std::uint32_t constants[kCullConstantWords] = {query.centreTopology[0],
                                                       query.centreTopology[1],
                                                       floatWord(query.centreResidualX),
                                                       floatWord(query.centreResidualY),
                                                       static_cast<std::uint32_t>(kSeeds),
                                                       floatWord(query.stepX),
                                                       floatWord(query.stepY),
                                                       floatWord(query.halfWidth),
                                                       floatWord(query.halfHeight),
                                                       floatWord(query.tolerance),
                                                       0,
                                                       0};
  // Room for every seed, since a query box around the whole scene could let them all through.
  std::vector<std::uint32_t> visible(kSeeds);
  double deviceTime = 0, plainTime = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    mirror->dispatchQuery(query);
    deviceTime += seconds(t);
    t = Clock::now();
    // The count restarts with each pass, because the kernel adds to it as it finds instances. The
    // "visible" counter comes from this plain loop and not from the device.
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < kSeeds; ++i)
      runCullThread(i, constants, meta, visible, count);
    plainTime += seconds(t);
    found = count;
  }
  state.counters["plain_loop_over_device"] = plainTime / deviceTime;
  perIterationMs(state, {{"device_ms", deviceTime}, {"plain_ms", plainTime}});
  state.counters["visible"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * kSeeds);
}
BENCHMARK(BM_CullRatio)->Unit(benchmark::kMillisecond);

// The whole frame through the mirror against the same segments drawn by the canvas's thin-line
// path, which the CPU walk ends in.
void BM_CompositeRatio(benchmark::State& state) {
  const GpuSceneInput scene = lineScene(kFrameLines, 2.0);
  SceneMetadataResult result;
  makeSoftwareCompute()->sceneMetadata(scene, result);
  auto* mirror = dynamic_cast<SoftwareSceneMirror*>(result.mirror.get());
  // A mirror that is not a direct compositor is turned away here, before drawFrame is asked to put
  // the scene on a canvas.
  if (mirror == nullptr || !mirror->isDirectCompositor()) {
    state.SkipWithError("no direct compositor");
    return;
  }
  DwgGpuSceneCache queries;
  queries.gridBox = kGrid;
  queries.stepX = scene.frame.stepX;
  queries.stepY = scene.frame.stepY;
  // The box is 1,500 by 920 units, the size of the canvas, so at zoom 1 a unit is a pixel. Origins
  // reach 700 and 420 at most, so the whole scene is in view.
  const DwgGpuSceneQuery query = queries.makeQuery({-750, -460, 750, 460});
  DwgSceneFrameParams frame;
  frame.zoom = 1.0f;
  frame.centreX = kFrameWidth / 2.0f;
  frame.centreY = kFrameHeight / 2.0f;
  frame.scissorRight = kFrameWidth;
  frame.scissorBottom = kFrameHeight;
  frame.viewportWidth = kFrameWidth;
  frame.viewportHeight = kFrameHeight;
  // One state word for each prototype, all with the same value, so no prototype is treated
  // differently from another.
  const std::vector<std::uint64_t> states(scene.prototypes.size(), 0x1'00FFFFFFull);
  // The same segments in canvas pixels for the CPU side.
  std::vector<std::pair<platform::CanvasPoint, platform::CanvasPoint>> segments;
  for (const SceneSeed& seed : scene.seeds) {
    // This undoes key(): cell number times cell size, plus the grid's lower corner, plus the
    // residual, gives back the origin in drawing units.
    const std::uint64_t t = topologyFromWords(seed.originTopology[0], seed.originTopology[1]);
    const double ox = topologyCellX(t) * scene.frame.stepX + kGrid.minX + seed.originResidual[0];
    const double oy = topologyCellY(t) * scene.frame.stepY + kGrid.minY + seed.originResidual[1];
    const float r = seed.dx[0];
    // 750 and 460 are half the canvas size and must follow kFrameWidth and kFrameHeight. Drawing y
    // points up and canvas y down, hence the subtraction: an origin at (-700, 100) lands on pixel
    // (50, 360).
    segments.push_back({{static_cast<float>(750 + ox - r), static_cast<float>(460 - oy)},
                        {static_cast<float>(750 + ox + r), static_cast<float>(460 - oy)}});
  }
  // Each side has its own canvas, so neither draws over what the other has left.
  platform::ImageCanvas deviceCanvas(kFrameWidth, kFrameHeight);
  platform::ImageCanvas cpuCanvas(kFrameWidth, kFrameHeight);
  const platform::SolidBrush white({1, 1, 1, 1});
  double deviceTime = 0, cpuTime = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    if (!mirror->drawFrame(deviceCanvas, query, frame, states))
      state.SkipWithError("frame refused");
    deviceTime += seconds(t);
    t = Clock::now();
    for (const auto& [a, b] : segments)
      cpuCanvas.drawLine(a, b, white, 1.0);
    // The flush is inside the timed part so that work the canvas may have put off in drawLine is
    // counted too.
    cpuCanvas.flush();
    cpuTime += seconds(t);
  }
  state.counters["canvas_lines_over_device"] = cpuTime / deviceTime;
  perIterationMs(state, {{"device_ms", deviceTime}, {"canvas_ms", cpuTime}});
  // Read after the loop, so it describes the last frame drawn.
  state.counters["vertices"] = mirror->drawnVertexCount();
  state.SetItemsProcessed(state.iterations() * kFrameLines);
}
BENCHMARK(BM_CompositeRatio)->Unit(benchmark::kMillisecond);

}  // namespace

// The ratios are printed as counters of each benchmark, so the stock main is enough and no summary
// follows the runs.
BENCHMARK_MAIN();
