// The window's side of the review archive: which folder belongs to the active drawing, the
// capture after every REVCLOUD, REVIEWARCHIVE, and the move of an unsaved drawing's captures
// beside its first file.
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>

#include "app/app_window.h"
#include "app/shell/settings_directory.h"
#include "core/path/utf8_path.h"
#include "platform/paths/user_folders.h"
#include "plot/review_archive/review_archive.h"

namespace kv::ui {
namespace {

// The snapshot of every capture is this size, whatever the window's.
constexpr std::uint32_t kReviewSnapshotWidth = 1280;
constexpr std::uint32_t kReviewSnapshotHeight = 800;
constexpr char kUnsavedSourceDrawing[] = "Untitled";

std::string sourceDrawingName(const std::filesystem::path& drawing) {
  if (drawing.empty()) return kUnsavedSourceDrawing;
  try {
    return pathToUtf8(drawing.filename());
  } catch (const std::system_error&) {
    return drawing.filename().string();  // a name that is not UTF-8 is kept byte for byte
  }
}

std::int64_t currentUtcSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::filesystem::path AppWindow::reviewArchiveFolder() const {
  const std::filesystem::path drawing = activeTabPath();
  if (!drawing.empty()) {
    std::filesystem::path folderName = drawing.stem();
    folderName += ".reviews";
    return drawing.parent_path() / folderName;
  }
  const std::filesystem::path settings = platform::userDataFolder();
  if (settings.empty()) return {};
  // One folder per unsaved tab, so that the first save of one drawing takes only its own
  // captures along.
  const DocumentTab* active = sessions.findTab();
  const std::uint64_t tabId = active ? active->id : 0;
  return settings / "ReviewSnapshots" /
         ("Untitled-" + std::to_string(::getpid()) + "-" + std::to_string(tabId));
}

std::filesystem::path AppWindow::writableReviewArchiveFolder() const {
  // The settings folder is made owner-only before an unsaved drawing's captures go in it, and
  // refused when a link or another user's folder stands in its place.
  if (activeTabPath().empty() && settingsDirectory().empty()) return {};
  return reviewArchiveFolder();
}

void AppWindow::captureRevcloudReview(std::uint64_t entityId) {
  if (!document.store.containsEntity(entityId)) {
    statusText = "REVCLOUD created, but review capture target no longer exists";
    return;
  }
  const Aabb2 region = document.store.entityBounds(entityId);
  if (!region.isValid()) {
    statusText = "REVCLOUD created, but review region is empty";
    return;
  }
  const std::filesystem::path folder = writableReviewArchiveFolder();
  std::string reason;
  const std::uint64_t captureId = nextReviewCaptureId(folder, &reason);
  if (captureId == 0) {
    statusText = "REVCLOUD created; review archive failed: " + reason;
    return;
  }
  // One time for the image's name and its row.
  const std::int64_t utcTime = currentUtcSeconds();
  const std::string image = reviewCaptureImageName(captureId, entityId, utcTime);
  if (!renderer.saveReviewSnapshot(folder / image, document, region, kReviewSnapshotWidth,
                                   kReviewSnapshotHeight, &reason)) {
    statusText = "REVCLOUD created; review snapshot failed: " + reason;
    return;
  }
  ReviewCaptureRecord record;
  record.capture_id = captureId;
  record.utc_time = utcTime;
  record.entity_id = entityId;
  record.min_x = region.minX;
  record.min_y = region.minY;
  record.max_x = region.maxX;
  record.max_y = region.maxY;
  record.width_px = kReviewSnapshotWidth;
  record.height_px = kReviewSnapshotHeight;
  record.geometry_revision = document.store.changeCount;
  record.source_drawing = sourceDrawingName(activeTabPath());
  record.image = image;
  if (!appendReviewCapture(folder, record, &reason)) {
    statusText = "REVCLOUD snapshot baked, but archive manifest failed: " + reason;
    return;
  }
  statusText =
      "REVCLOUD archived #" + std::to_string(captureId) + ": " + image + " | " + folder.string();
}

void AppWindow::openReviewArchive() {
  const std::filesystem::path folder = writableReviewArchiveFolder();
  std::string reason;
  if (!createReviewArchive(folder, &reason)) {
    statusText = "Review Archive unavailable: " + reason;
    return;
  }
  std::string warning;
  const ReviewArchiveAudit audit = auditReviewArchive(folder, &warning);
  const std::filesystem::path page = folder / "index.html";
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::is_regular_file(page, error) ? page : folder;
  // The page opens in the browser, the folder in the file manager; neither is waited for.
  const std::string uri = platform::fileUriOf(target);
  if (uri.empty() || !uriLauncher || !uriLauncher->open(uri)) {
    statusText = "Could not open Review Archive";
    return;
  }
  if (!warning.empty()) {
    statusText = "Review Archive audit warning: " + warning;
    return;
  }
  statusText = "Opened Review Archive | records " + std::to_string(audit.records) + " | images " +
               std::to_string(audit.images) + " | missing " + std::to_string(audit.missingImages) +
               " | recovered/orphan " + std::to_string(audit.orphanImages);
}

void AppWindow::migrateReviewArchive(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  if (from.empty() || to.empty() || from == to) return;
  std::error_code error;
  if (!std::filesystem::exists(from, error)) return;
  std::string reason;
  if (!mergeReviewArchive(to, from, &reason))
    statusText = "Drawing saved, but review archive migration needs attention: " + reason;
}

}  // namespace kv::ui
