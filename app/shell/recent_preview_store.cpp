/*
 * Keeps a short list of drawings, each reduced to a name, a time and sampled boxes, in one sealed
 * file. recordDrawing drives a change: it builds the new entry, loads the old list, drops the
 * entry of the same name, puts the new one in front and saves. Saving encodes, seals and then
 * publishes through a staged file; loading runs the reverse and answers every failure with an
 * empty list. No state is shared between calls except the file itself.
 */
#include "app/shell/recent_preview_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <system_error>

#include "core/encoding/utf8.h"
#include "core/geometry/aabb2.h"
#include "core/io/staged_output_path.h"
#include "core/store/geometry_store.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "platform/fs/move_file.h"
#include "platform/fs/sync.h"
#include "platform/paths/user_folders.h"
#include "platform/protect/protected_data.h"
#include "platform/random.h"

namespace kv {
namespace {

// Bytes of randomness in the staged file's name.
constexpr std::size_t kStagedSuffixBytes = 8;

bool isFinite(const Aabb2& box) {
  return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
         std::isfinite(box.maxY);
}

// Clamped into the frame and truncated toward zero; NaN (an infinite span times a zero scale)
// lands on 0.
std::int16_t frameValue(double value) {
  if (!(value > 0.0)) return 0;
  if (value > kPreviewFrame) return kPreviewFrame;
  return static_cast<std::int16_t>(value);
}

// Maps drawing coordinates to the preview frame, flipping y. The axes scale separately, so
// proportions are not kept: in bounds 0..200 by 0..100, a box from (50, 25) to (100, 75) becomes x
// 250, y 250, width 250, height 500.
class PreviewFrame {
 public:
  // The lower limit of 1e-6 on each span avoids a division by zero for a drawing that is a single
  // point or a straight horizontal or vertical line.
  explicit PreviewFrame(const Aabb2& bounds)
      : bounds_(bounds),
        scaleX_(kPreviewFrame / std::max(bounds.maxX - bounds.minX, 1e-6)),
        scaleY_(kPreviewFrame / std::max(bounds.maxY - bounds.minY, 1e-6)) {}

  // Adds a valid, finite box while fewer than 160 are held.
  void add(const Aabb2& box, std::vector<PreviewBox>& boxes) const {
    if (boxes.size() >= kMaxPreviewBoxes || !box.isValid() || !isFinite(box)) return;
    // Position and size are clamped one by one, so x plus width may pass 1000 for a box that
    // reaches beyond the bounds.
    boxes.push_back({frameValue((box.minX - bounds_.minX) * scaleX_),
                     frameValue((bounds_.maxY - box.maxY) * scaleY_),
                     frameValue((box.maxX - box.minX) * scaleX_),
                     frameValue((box.maxY - box.minY) * scaleY_)});
  }

 private:
  Aabb2 bounds_;
  double scaleX_;
  double scaleY_;
};

// The division rounds up so that at most the wanted number of samples is visited: 250 items for
// 120 samples give a step of 3, hence 84 visits. The minimum of 1 keeps the loops advancing.
std::size_t strideFor(std::size_t count, std::size_t samples) {
  return std::max<std::size_t>(1, (count + samples - 1) / samples);
}

// A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
std::uint64_t secondsSinceEpoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

// Only a view; the text must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The sealed bytes go to a sibling no one else can have made or linked, which replaces the
// store only once it is complete on disk.
bool publish(const std::filesystem::path& path, const std::vector<std::uint8_t>& sealed) {
  const std::string suffix = platform::randomHex(kStagedSuffixBytes);
  // Without random bytes the name would be predictable, so nothing is written.
  if (suffix.empty()) return false;
  std::filesystem::path stagedPath = path;
  // Staying in the same folder keeps the final move within one file system.
  stagedPath += "." + suffix + ".tmp";
  platform::FileDescriptor staged(platform::createExclusiveFile(stagedPath));
  if (!staged.isOpen()) return false;
  // Armed only after the file was created here and cleared only after the move, so each failing
  // return in between leaves it armed.
  StagedFileGuard guard(stagedPath);
  // The data is synced before the move, so the store's name does not come to stand for contents
  // still waiting to be written.
  bool written = platform::writeAll(staged.get(), sealed.data(), sealed.size()) &&
                 platform::syncDescriptor(staged.get());
  // close() stands first so that it runs even after a failed write; its own failure counts as
  // well. The file is closed before it is moved.
  written = staged.close() && written;
  if (!written || !platform::moveDurably(stagedPath, path, platform::MoveMode::kReplaceExisting))
    return false;
  guard.clear();
  return true;
}

}  // namespace

std::filesystem::path RecentPreviewStore::filePath() {
  const std::filesystem::path folder = platform::userDataFolder();
  if (folder.empty()) return {};
  return folder / kRecentPreviewsFileName;
}

RecentPreview RecentPreviewStore::buildPreview(GeometryStore& store, std::string_view name,
                                               const Aabb2& bounds) {
  RecentPreview preview;
  preview.fileName = std::string(utf8PrefixWithinUtf16Units(name, kMaxPreviewNameUnits));
  preview.recordedAt = secondsSinceEpoch();
  // Name and time are already set, so a drawing without usable bounds still makes a valid entry.
  if (!bounds.isValid() || !isFinite(bounds)) return preview;
  const PreviewFrame frame(bounds);

  const std::size_t lineCount = store.lines.size();
  // The step counts dead lines too, so a drawing with many of them yields fewer than 120 boxes.
  const std::size_t lineStep = strideFor(lineCount, kPreviewLineBoxes);
  for (std::size_t i = 0; i < lineCount && preview.boxes.size() < kPreviewLineBoxes;
       i += lineStep) {
    const LineRecord& line = store.lines[i];
    if (!line.alive) continue;
    Aabb2 box;
    box.expand(line.a);
    box.expand(line.b);
    frame.add(box, preview.boxes);
  }

  const std::span<const std::uint64_t> ids = store.entityIds();
  if (ids.size() > kPreviewEntityPassLimit) return preview;
  // The entities fill the places the lines left. After 120 line boxes, 1600 ids give a step of 10,
  // and the pass ends once 40 more boxes are in.
  const std::size_t stride = strideFor(ids.size(), kMaxPreviewBoxes);
  for (std::size_t i = 0; i < ids.size() && preview.boxes.size() < kMaxPreviewBoxes; i += stride)
    frame.add(store.entityBounds(ids[i]), preview.boxes);
  return preview;
}

std::vector<RecentPreview> RecentPreviewStore::load() {
  const std::filesystem::path path = filePath();
  if (path.empty()) return {};
  std::string sealed;
  if (platform::readRegularFile(path, kMaxRecentPreviewsFileBytes, &sealed,
                                platform::FollowLinks::kNo) != platform::BoundedReadResult::kRead ||
      sealed.empty())
    return {};
  std::vector<std::uint8_t> plain;
  // Callers cannot tell a file that fails to open from a missing one, so the next recordDrawing
  // replaces it with a list of one entry.
  if (!platform::unprotectForUser(kRecentPreviewsPurpose, bytesOf(sealed), plain)) return {};
  return decodeRecentPreviews(plain).value_or(std::vector<RecentPreview>{});
}

bool RecentPreviewStore::save(const std::vector<RecentPreview>& previews) {
  // Encoding and sealing come before any disk access, so a refused list leaves the folder and the
  // file untouched.
  const std::optional<std::string> record = encodeRecentPreviews(previews);
  if (!record) return false;
  std::vector<std::uint8_t> sealed;
  if (!platform::protectForUser(kRecentPreviewsPurpose, bytesOf(*record), sealed)) return false;
  const std::filesystem::path path = filePath();
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The error code is tested because create_directories also returns false when the folder already
  // exists.
  if (error) return false;
  return publish(path, sealed);
}

bool RecentPreviewStore::recordDrawing(GeometryStore& store, const std::filesystem::path& path,
                                       const Aabb2& bounds) {
  // Path conversion and allocation can throw; turning that into false keeps a failed preview from
  // interrupting the caller.
  try {
    const std::string name = path.filename().string();
    if (name.empty()) return false;
    RecentPreview entry = buildPreview(store, name, bounds);
    std::vector<RecentPreview> previews = load();
    // Compared as stored: a name cut to its first 200 units stays one entry.
    std::erase_if(previews,
                  [&](const RecentPreview& old) { return old.fileName == entry.fileName; });
    // The entry is moved from only here, after the comparison above has finished reading its name.
    previews.insert(previews.begin(), std::move(entry));
    if (previews.size() > kMaxRecentPreviews) previews.resize(kMaxRecentPreviews);
    return save(previews);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kv
