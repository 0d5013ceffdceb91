// The parallel decode: job order, worker counts, progress, and results independent of threads.
#include "dxf/decode/dxf_geometry_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "dwg/validation/dwg_validation_report.h"
#include "tests/dxf/decode/decode_test_records.h"

namespace kv {
namespace {

using test::dxfRecord;

// A run of every decoded kind, a refused one and one whose decoder throws, cycled to count.
std::vector<DxfRecord> mixedRecords(std::size_t runs) {
  // Each step of i adds one run, not one record. Seven of the eight cases add a single record,
  // while case 3 adds four that are decoded together, so a full cycle of 8 runs holds 11 records.
  // Tests that count jobs or decoded entities must therefore compare with the run count: 600 runs
  // make 825 records but 600 entities.
  std::vector<DxfRecord> records;
  for (std::size_t i = 0; i < runs; ++i) {
    // The run number goes into a coordinate or text of most kinds, so that a result stored in the
    // wrong slot shows up as a difference.
    const std::string n = std::to_string(i);
    switch (i % 8) {
      case 0:
        records.push_back(dxfRecord("LINE", {{10, n}, {11, "1"}}));
        break;
      case 1:
        records.push_back(dxfRecord("CIRCLE", {{10, n}, {40, "2"}}));
        break;
      case 2:
        records.push_back(dxfRecord("TEXT", {{1, n}, {10, n}}));
        break;
      case 3:
        // Header, two vertices and SEQEND form one run. The vertices must stay between the other
        // two, or the run would be split differently and the job counts expected below would no
        // longer hold.
        records.push_back(dxfRecord("POLYLINE", {{70, "1"}}));
        records.push_back(dxfRecord("VERTEX", {{10, n}, {42, "0.3"}}));
        records.push_back(dxfRecord("VERTEX", {{20, n}}));
        records.push_back(dxfRecord("SEQEND", {}));
        break;
      case 4:
        // "abc" does not parse as a colour number. At index 4 of a drawing this gives the message
        // that the thread comparison checks by name.
        records.push_back(dxfRecord("LINE", {{420, "abc"}}));
        break;
      case 5:
        records.push_back(dxfRecord("3DSOLID", {}));
        break;
      case 6:
        records.push_back(dxfRecord("SPLINE", {{10, "0"},
                                               {20, n},
                                               {10, "1"},
                                               {20, "0"},
                                               {10, "2"},
                                               {20, "1"},
                                               {10, "3"},
                                               {20, "0"}}));
        break;
      default:
        // The insert names block "B", which mixedDrawing always creates, so the block reference
        // has something to resolve to.
        records.push_back(dxfRecord("INSERT", {{2, "B"}, {10, n}, {43, "2"}}));
        break;
    }
  }
  return records;
}

// Fills both places that runs come from: model space and one block named "B". The block entry
// exists even when blockRuns is 0, which describeAll relies on.
ParsedDxf mixedDrawing(std::size_t modelRuns, std::size_t blockRuns) {
  ParsedDxf parsed;
  test::fillModelSpace(parsed, mixedRecords(modelRuns));
  ParsedDxfBlock& block = parsed.blocks["B"];
  block.records = mixedRecords(blockRuns);
  // The buffers must be cut before the property table is built, because the table is made from the
  // records and the buffers together.
  block.geometryBuffers = partitionDxfRecords(block.records);
  block.propertyDb = buildDxfPropertyDb(block.records, block.geometryBuffers);
  return parsed;
}

// Everything a decoded run holds, as text, so that two decodes compare field by field.
std::string describe(const DecodedDxfEntity& e) {
  // Enum values and the variant index go in as numbers, so a changed status or another kind of
  // geometry alters the text. Coordinates pass through std::to_string and are thus compared to six
  // decimals.
  std::string out = std::to_string(static_cast<int>(e.entityClass)) + "/" +
                    std::to_string(static_cast<int>(e.status)) + "/" + e.typeName + "/" +
                    e.properties.layer + "/" + std::to_string(e.geometric) +
                    std::to_string(e.approximated) + "/" + e.message + "/" +
                    std::to_string(e.geometry.index());
  const auto add = [&out](Vec2 p) { out += " " + std::to_string(p.x) + "," + std::to_string(p.y); };
  if (const auto* path = std::get_if<DxfPathGeometry>(&e.geometry))
    for (const Vec2& p : path->points)
      add(p);
  if (const auto* line = std::get_if<DxfLineGeometry>(&e.geometry)) add(line->start);
  if (const auto* text = std::get_if<DxfTextGeometry>(&e.geometry)) out += text->text;
  if (const auto* insert = std::get_if<DxfInsertGeometry>(&e.geometry))
    out += insert->blockName + (insert->source ? "+source" : "");
  return out;
}

// Model space comes first, then the block with a "B:" prefix, so an entity that lands in the wrong
// list cannot match. The call to at throws if there is no block "B", so use this with drawings
// from mixedDrawing.
std::vector<std::string> describeAll(const ParsedDxf& parsed) {
  std::vector<std::string> all;
  for (const DecodedDxfEntity& e : parsed.decodedEntities)
    all.push_back(describe(e));
  for (const DecodedDxfEntity& e : parsed.blocks.at("B").decodedEntities)
    all.push_back("B:" + describe(e));
  return all;
}

// The exact permutations are pinned, so any change to the shuffle shows here. Each holds every
// index below the count once: for 5 jobs, 3, 4, 0, 1, 2. A repeated or lost index would mean a run
// decoded twice or not at all.
TEST(ShuffledDxfDecodeOrder, DependsOnlyOnTheJobCount) {
  EXPECT_EQ(shuffledDxfDecodeOrder(5), (std::vector<std::uint64_t>{3, 4, 0, 1, 2}));
  EXPECT_EQ(shuffledDxfDecodeOrder(10), (std::vector<std::uint64_t>{6, 5, 2, 0, 3, 9, 4, 7, 8, 1}));
  EXPECT_EQ(shuffledDxfDecodeOrder(1), (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(shuffledDxfDecodeOrder(0).empty());
}

TEST(DecodeWorkerCount, FollowsTheOptionsAndTheJobCount) {
  DwgImportOptions defaults;
  EXPECT_EQ(defaults.decodeWorkerCount(511), 1u);
  DwgImportOptions many;
  many.decodeWorkers = 200;
  // 1000 jobs would have work for 200 workers, so the 64 comes from the upper cap and not from the
  // job count.
  EXPECT_EQ(many.decodeWorkerCount(1000), 64u);
  DwgImportOptions sixteen;
  sixteen.decodeWorkers = 16;
  EXPECT_EQ(sixteen.decodeWorkerCount(1000), 16u);
  DwgImportOptions noThreshold;
  noThreshold.parallelDecodeThreshold = 0;
  noThreshold.decodeWorkers = 8;
  // With the threshold out of the way the job count is the limit: 8 workers asked for and 3 jobs
  // give 3. The result never falls below 1, even for 0 jobs.
  EXPECT_EQ(noThreshold.decodeWorkerCount(3), 3u);
  EXPECT_EQ(noThreshold.decodeWorkerCount(1), 1u);
  EXPECT_EQ(noThreshold.decodeWorkerCount(0), 1u);
  noThreshold.decodeWorkers = 0;
  // With 0 workers set, the test holds only the upper bound of one worker per job and leaves the
  // exact number open.
  EXPECT_LE(noThreshold.decodeWorkerCount(3), 3u);
  // Copied from the options that ask for 200 workers, to show that switching parallel decoding off
  // overrides that number.
  DwgImportOptions serial = many;
  serial.parallelDecode = false;
  EXPECT_EQ(serial.decodeWorkerCount(1000), 1u);
}

TEST(DecodeParallel, ReportsTheDecodeItRan) {
  struct Case {
    const char* name;
    std::size_t runs;
    std::uint32_t decodeWorkers;
    bool parallel;
    std::uint32_t workers;
  };
  const Case cases[] = {{"below the threshold", 511, 8, false, 1},
                        {"capped at 64", 1000, 200, true, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedDxf parsed;
    // A POINT is a run of its own, so the number of copies is also the number of jobs the report
    // must give.
    test::fillModelSpace(parsed, std::vector<DxfRecord>(c.runs, dxfRecord("POINT", {})));
    DwgImportOptions options;
    options.decodeWorkers = c.decodeWorkers;
    DwgValidationReport report;
    DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, &report);
    EXPECT_EQ(report.parallelDecodeEnabled, c.parallel);
    EXPECT_EQ(report.decodeWorkers, c.workers);
    EXPECT_EQ(report.decodeJobs, c.runs);
    EXPECT_TRUE(report.shuffledDecode);
    ASSERT_EQ(parsed.decodedEntities.size(), c.runs);
    EXPECT_EQ(parsed.decodedEntities.back().status, DecodedDxfStatus::kGeometry);
  }
}

TEST(DecodeParallel, GivesTheSameResultsOnAnyNumberOfThreads) {
  ParsedDxf reference = mixedDrawing(200, 56);
  DwgImportOptions serial;
  serial.parallelDecode = false;
  serial.shuffleDecode = false;
  DxfGeometryDecoder::decodeParallel(reference, 2.0, serial, nullptr);
  const std::vector<std::string> expected = describeAll(reference);
  // One decoded entity is expected for each row of the property table, including the refused and
  // the failing runs.
  EXPECT_EQ(reference.decodedEntities.size(), reference.propertyDb.classes.size());
  EXPECT_EQ(reference.decodedEntities[4].message, "invalid TrueColor group 420");

  for (const std::uint32_t workers : {1u, 2u, 64u}) {
    for (const bool shuffle : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + (shuffle ? " shuffled" : " in order"));
      // Decoding writes its results into the drawing, so each combination starts from a fresh one.
      ParsedDxf parsed = mixedDrawing(200, 56);
      DwgImportOptions options;
      options.decodeWorkers = workers;
      // 200 and 56 runs make 256 jobs, below the default threshold. Without this line they would
      // all decode on one worker and the comparison would prove nothing about threads.
      options.parallelDecodeThreshold = 0;
      options.shuffleDecode = shuffle;
      DwgValidationReport report;
      DxfGeometryDecoder::decodeParallel(parsed, 2.0, options, &report);
      EXPECT_EQ(report.decodeWorkers, workers);
      EXPECT_EQ(describeAll(parsed), expected);
    }
  }
}

TEST(DecodeParallel, ReportsProgressInStrictlyIncreasingSteps) {
  ParsedDxf parsed = mixedDrawing(900, 100);
  DwgImportOptions options;
  options.decodeWorkers = 4;
  std::vector<DwgImportProgress> events;
  // The decode serialises its calls, so appending needs no lock of its own.
  options.progress = [&events](const DwgImportProgress& event) { events.push_back(event); };
  DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].phase, 2);
  EXPECT_EQ(events[0].message, "Attribute DB ready; scheduling geometry decode");
  EXPECT_EQ(events[0].fraction, 0.2);
  const std::uint64_t jobs = events[0].total;
  // The total covers 900 model-space runs and 100 block runs.
  EXPECT_EQ(jobs, 1000u);
  std::uint64_t last = 0;
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].phase, 3);
    // Strictly greater rules out both a repeated step and one delivered late by a slower worker.
    EXPECT_GT(events[i].step, last);
    EXPECT_EQ(events[i].workers, 4u);
    EXPECT_EQ(events[i].message, "Parallel geometry decode");
    last = events[i].step;
  }
  EXPECT_EQ(events.back().step, jobs);
  EXPECT_DOUBLE_EQ(events.back().fraction, 0.68);
}

TEST(DecodeParallel, StartsNoThreadForNoRuns) {
  ParsedDxf parsed;
  DwgImportOptions options;
  options.parallelDecodeThreshold = 0;
  std::vector<DwgImportProgress> events;
  options.progress = [&events](const DwgImportProgress& event) { events.push_back(event); };
  int started = 0;
  // The last argument replaces how threads are started, which lets the test count the starts.
  DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr,
                                     [&started](std::function<void()> body) {
                                       ++started;
                                       return std::thread(std::move(body));
                                     });
  EXPECT_EQ(started, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].phase, 2);
  EXPECT_EQ(events[0].total, 0u);
}

// A thread that cannot start must not leave started ones joinable: that would end the process.
TEST(DecodeParallel, JoinsStartedThreadsWhenOneFailsToStart) {
  ParsedDxf parsed = mixedDrawing(600, 0);
  DwgImportOptions options;
  options.decodeWorkers = 4;
  std::atomic<int> started{0};
  const auto failThird = [&started](std::function<void()> body) {
    // fetch_add returns the value before the addition, so the third call sees 2 and throws, after
    // two threads have been started.
    if (started.fetch_add(1) == 2)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  EXPECT_THROW(DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr, failThird),
               std::system_error);
  // The two started workers drained the job list before they were joined.
  ASSERT_EQ(parsed.decodedEntities.size(), 600u);
  for (const DecodedDxfEntity& entity : parsed.decodedEntities)
    EXPECT_NE(entity.status, DecodedDxfStatus::kSkipped);
}

}  // namespace
}  // namespace kv
