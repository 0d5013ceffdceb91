/*
 * Scans a request's candidate chunks, serially or across runtime workers, and returns the matching
 * row ids in the order of the chunk list. Parallel workers write only to their own scratch slot or
 * to elements reserved for them, so they need no locks. Fixed ranges and morsels gather ids per
 * worker and join them afterwards, while the bitmap variant counts first and then writes each id
 * directly to its final place. The lease has to outlive the joining step, because the scratch
 * slots hold the partial results until then.
 */
#include "kalvdb/exec/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "kalvdb/internal/state.h"
#include "kalvdb/runtime/division.h"
#include "kalvdb/runtime/runtime.h"
#include "kalvdb/runtime/scratch_lease.h"

namespace kalvdb::detail {
namespace {

constexpr std::uint64_t kBitmapWordsPerChunk = kChunkRows / 64;
// Headroom of the reservation over the expected matches: ranges are fixed, morsels are not.
constexpr double kStaticReserveFactor = 1.08;
constexpr double kMorselReserveFactor = 1.12;
// Morsels per worker, and at most per query.
constexpr std::uint64_t kMorselsPerWorker = 4;
constexpr std::uint64_t kMaxMorsels = 64;

using Clock = std::chrono::steady_clock;

std::uint64_t nanosecondsSince(Clock::time_point start) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// Empties every worker's vector and, with an expected share, gives it room for its matches.
void prepareRows(ScratchLease& lease, std::uint32_t workers, std::uint64_t rows,
                 std::optional<double> share, double factor) {
  std::uint64_t reserve = 0;
  if (share) {
    // With 409,600 rows, a share of 0.01, 4 workers and factor 1.08 this is 1,024 × 1.08 + 64,
    // rounded up to 1,170. It is only a hint; a vector that needs more still grows.
    const double expected = std::ceil(static_cast<double>(rows) * *share / workers * factor + 64);
    // Caps the room at an even split of the rows plus 64, since a share near 1 times the factor
    // would exceed it.
    reserve = std::min(static_cast<std::uint64_t>(expected), rows / workers + 64);
  }
  for (std::uint32_t i = 0; i < workers; ++i) {
    std::vector<std::uint64_t>& out = lease.slot(i).rows;
    // scanRange appends, so ids left in a slot would end up in this result. Clearing keeps the
    // capacity for reuse.
    out.clear();
    if (out.capacity() < reserve) out.reserve(reserve);
  }
}

double imbalanceOf(const std::vector<std::uint64_t>& times) {
  std::uint64_t total = 0;
  std::uint64_t slowest = 0;
  for (std::uint64_t t : times) {
    total += t;
    slowest = std::max(slowest, t);
  }
  // Avoids dividing by zero when no worker measured any time, and reports that as balanced.
  if (total == 0) return 1.0;
  // The slowest time over the mean: 30, 10, 10 and 10 have a mean of 15 and give 2.0, while equal
  // times give 1.0.
  return static_cast<double>(slowest) / (static_cast<double>(total) / times.size());
}

void scanRange(const ScanRequest& request, ScanKernel kernel, std::uint64_t begin,
               std::uint64_t end, ScratchSlot& slot) {
  for (std::uint64_t i = begin; i < end; ++i) {
    // The range counts positions in the candidate list, which pruning may have left with gaps, so
    // the chunk number has to be looked up.
    const std::uint64_t chunk = request.chunks[i];
    scanChunk(*request.state.chunks[chunk], chunk, request.column, request.compare, request.value,
              kernel, slot.rows, slot.bitmap);
  }
}

}  // namespace

std::vector<std::uint64_t> scanSerial(const ScanRequest& request, ScanKernel kernel) {
  std::vector<std::uint64_t> result;
  std::vector<std::uint64_t> bitmap;
  for (std::uint64_t chunk : request.chunks) {
    // The bitmap scratch is shared by successive chunks, and ids are appended straight to the
    // result.
    scanChunk(*request.state.chunks[chunk], chunk, request.column, request.compare, request.value,
              kernel, result, bitmap);
  }
  return result;
}

ParallelScanResult scanStaticRanges(const ScanRequest& request, ScanKernel kernel,
                                    std::uint32_t workers, std::optional<double> share) {
  ScratchLease lease(request.runtime, workers);
  prepareRows(lease, workers, request.candidateRows, share, kStaticReserveFactor);
  const BalancedSplit split(request.chunks.size(), workers);
  std::vector<std::uint64_t> times(workers, 0);
  request.runtime.run(workers, [&](std::uint32_t worker) {
    const auto start = Clock::now();
    scanRange(request, kernel, split.begin(worker), split.begin(worker + 1), lease.slot(worker));
    // Each worker writes its own element, so the shared vector needs no lock.
    times[worker] = nanosecondsSince(start);
  });
  ParallelScanResult result;
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < workers; ++i)
    total += lease.slot(i).rows.size();
  result.rows.reserve(total);
  // Workers hold consecutive ranges of the chunk list, so joining them by worker number keeps the
  // ids in order.
  for (std::uint32_t i = 0; i < workers; ++i) {
    const std::vector<std::uint64_t>& rows = lease.slot(i).rows;
    result.rows.insert(result.rows.end(), rows.begin(), rows.end());
  }
  result.imbalance = imbalanceOf(times);
  return result;
}

ParallelScanResult scanMorsels(const ScanRequest& request, ScanKernel kernel, std::uint32_t workers,
                               std::optional<double> share) {
  const std::uint64_t n = request.chunks.size();
  // 8 workers and 500 chunks make 32 morsels, 20 workers hit the cap of 64, and 10 chunks never
  // make more than 10, so no morsel is without a chunk.
  const std::uint64_t morsels = std::min({kMorselsPerWorker * workers, kMaxMorsels, n});
  ScratchLease lease(request.runtime, workers);
  prepareRows(lease, workers, request.candidateRows, share, kMorselReserveFactor);
  const BalancedSplit split(n, morsels);
  // Tells where one morsel's ids lie: from begin up to, not including, end in that worker's
  // vector. Offsets are kept because the vector may reallocate as it grows, which would invalidate
  // pointers.
  struct Note {
    std::uint32_t worker = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<Note> notes(morsels);
  std::atomic<std::uint64_t> next{0};
  request.runtime.run(workers, [&](std::uint32_t worker) {
    ScratchSlot& slot = lease.slot(worker);
    // fetch_add hands each morsel number to exactly one worker, so each note has one writer. A
    // worker that finishes early simply draws the next number.
    for (std::uint64_t m = next.fetch_add(1); m < morsels; m = next.fetch_add(1)) {
      notes[m].worker = worker;
      notes[m].begin = slot.rows.size();
      scanRange(request, kernel, split.begin(m), split.begin(m + 1), slot);
      notes[m].end = slot.rows.size();
    }
  });
  ParallelScanResult result;
  std::size_t total = 0;
  for (const Note& note : notes)
    total += note.end - note.begin;
  result.rows.reserve(total);
  // A worker's vector can hold morsels that are not neighbours, say 0 and 3. Copying by note, in
  // morsel order, restores the order of the chunks.
  for (const Note& note : notes) {
    const std::vector<std::uint64_t>& rows = lease.slot(note.worker).rows;
    result.rows.insert(result.rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(note.begin),
                       rows.begin() + static_cast<std::ptrdiff_t>(note.end));
  }
  return result;
}

ParallelScanResult scanBitmapPrefix(const ScanRequest& request, std::uint32_t workers) {
  const std::uint64_t n = request.chunks.size();
  // Throws bad_variant_access unless the value is signed, so this variant is for signed columns
  // only.
  const std::int64_t wanted = std::get<std::int64_t>(request.value);
  ScratchLease lease(request.runtime, workers);
  const BalancedSplit split(n, workers);
  // 16 bits are enough, as a chunk has at most 4,096 matches.
  std::vector<std::uint16_t> counts(n, 0);
  std::vector<std::uint64_t> prefix(n + 1, 0);
  std::vector<std::uint64_t> times(workers, 0);
  request.runtime.run(workers, [&](std::uint32_t worker) {
    const auto start = Clock::now();
    const std::uint64_t begin = split.begin(worker);
    const std::uint64_t end = split.begin(worker + 1);
    std::vector<std::uint64_t>& words = lease.slot(worker).bitmap;
    // A worker keeps the bitmaps of its whole range, 64 words per chunk, since the second pass
    // reads them again. They are addressed relative to the range's begin.
    words.resize((end - begin) * kBitmapWordsPerChunk);
    for (std::uint64_t j = begin; j < end; ++j) {
      counts[j] = static_cast<std::uint16_t>(
          bitmapChunkI64(*request.state.chunks[request.chunks[j]], request.column, request.compare,
                         wanted, words.data() + (j - begin) * kBitmapWordsPerChunk));
    }
    // Only this first pass is timed, so the reported imbalance leaves out the writing pass.
    times[worker] = nanosecondsSince(start);
  });
  // Counts 3, 0 and 5 give prefixes 0, 3, 3 and 8: the third chunk owns result positions 3 to 7.
  // This must wait until all counts are in.
  for (std::uint64_t j = 0; j < n; ++j)
    prefix[j + 1] = prefix[j] + counts[j];
  ParallelScanResult result;
  result.rows.resize(prefix[n]);
  // Uses the same split and worker numbers as the first pass, so each slot still holds the bitmaps
  // of its own range. The stretches do not overlap, so workers can write to the result at once.
  request.runtime.run(workers, [&](std::uint32_t worker) {
    const std::uint64_t begin = split.begin(worker);
    const std::uint64_t end = split.begin(worker + 1);
    const std::vector<std::uint64_t>& words = lease.slot(worker).bitmap;
    for (std::uint64_t j = begin; j < end; ++j) {
      const std::uint64_t base = request.chunks[j] << kChunkShift;
      const std::uint64_t* chunkWords = words.data() + (j - begin) * kBitmapWordsPerChunk;
      std::uint64_t written = 0;
      for (std::uint64_t w = 0; w < kBitmapWordsPerChunk; ++w) {
        // bits & (bits - 1) clears the lowest set bit, so the loop runs once per match, in
        // ascending slot order. Bit 5 of word 1 in chunk 2 becomes row 8,192 + 64 + 5 = 8,261.
        for (std::uint64_t bits = chunkWords[w]; bits != 0; bits &= bits - 1) {
          // Never write past the stretch the prefix sums gave this chunk.
          if (written == counts[j]) {
            throw std::runtime_error("bitmap-prefix materialization count mismatch");
          }
          result.rows[prefix[j] + written++] =
              base + w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
        }
      }
      // Too few set bits would leave zeros from the resize in the result, which would read as row
      // 0.
      if (written != counts[j]) {
        throw std::runtime_error("bitmap-prefix materialization count mismatch");
      }
    }
  });
  result.imbalance = imbalanceOf(times);
  return result;
}

}  // namespace kalvdb::detail
