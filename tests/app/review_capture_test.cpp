// The window's review captures: the archive folder of the active drawing, the capture after
// REVCLOUD, REVIEWARCHIVE opening the gallery, and the captures following an unsaved drawing to
// its first native file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "platform/shell/file_location.h"
#include "plot/review_archive/review_archive.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_uri_launcher.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Expected status when the archive folder holds no captures; shared by the typed names and the
// hand-built reply below.
constexpr char kOpenedEmptyArchive[] =
    "Opened Review Archive | records 0 | images 0 | missing 0 | recovered/orphan 0";

// Pixels are four bytes in the order blue, green, red, alpha, with rows packed without padding;
// the answer is 0xRRGGBB with alpha dropped. In a 1280 x 800 image, (1279, 799) starts at byte
// (799 * 1280 + 1279) * 4 = 4095996, the last pixel. Nothing checks the range, so x and y must lie
// inside the image.
std::uint32_t rgbAt(const platform::DecodedImage& image, std::uint32_t x, std::uint32_t y) {
  const std::byte* p = image.bgraPremultiplied.data() + (y * image.width + x) * 4;
  return std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[1]) << 8 |
         std::to_integer<std::uint32_t>(p[0]);
}

// A window whose user data folder and browser are the test's own.
class ReviewCaptureWindow : public ::testing::Test {
 protected:
  ReviewCaptureWindow() : dataHome_("XDG_DATA_HOME", (dir_ / "data").c_str()) {
    auto launcher = std::make_unique<test::RecordingUriLauncher>();
    // The raw pointer is taken before ownership moves to the window, so the tests can still read
    // the opened addresses and make the launcher fail.
    opener_ = launcher.get();
    w_.window.uriLauncher = std::move(launcher);
  }

  // Draws a cloud over the two corners; its entity id.
  std::uint64_t drawCloud(const std::string& corners = "0,0 100,50") {
    w_.submit("REVCLOUD " + corners);
    const std::span<const std::uint64_t> ids = w_.window.document.store.entityIds();
    // The newest entity is read as the last id in the store; 0 stands for an empty store.
    return ids.empty() ? 0 : ids.back();
  }
  std::uint64_t activeTabId() { return w_.window.sessions.findTab()->id; }
  // Process id and tab id together keep unsaved drawings apart: process 4321 and tab 2 give
  // "Untitled-4321-2".
  std::filesystem::path untitledFolder(std::uint64_t tabId) const {
    return dir_ / "data" / "kalvenor" / "ReviewSnapshots" /
           ("Untitled-" + std::to_string(::getpid()) + "-" + std::to_string(tabId));
  }
  // The dialog's answer has to be queued before the window asks for it. The tests pair filter 1
  // with .kvbin and filter 2 with .dxf.
  void saveAs(const std::filesystem::path& path, std::size_t filter = 1) {
    w_.host.fileAnswers = {msg::FileChoice{path.string(), filter}};
    w_.window.saveAs();
  }
  // The reason is dropped; the tests judge the manifest by its rows alone.
  std::vector<ReviewCaptureRecord> rowsOf(const std::filesystem::path& folder) {
    std::string reason;
    return loadReviewManifest(folder, &reason);
  }

  // The declaration order matters: the variable needs the folder's path, and the window must be
  // built after the variable is set. Destruction runs in reverse, so the window goes first and the
  // folder last.
  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  CreatedWindow w_;
  test::RecordingUriLauncher* opener_ = nullptr;
};

TEST_F(ReviewCaptureWindow, AnUnsavedCloudIsArchivedInItsTabsFolder) {
  ASSERT_TRUE(w_.created);
  const std::uint64_t cloud = drawCloud();
  ASSERT_NE(cloud, 0u);
  const std::filesystem::path folder = untitledFolder(activeTabId());
  EXPECT_EQ(w_.window.reviewArchiveFolder(), folder);
  const std::vector<ReviewCaptureRecord> rows = rowsOf(folder);
  ASSERT_EQ(rows.size(), 1u);
  const ReviewCaptureRecord& row = rows[0];
  // The expected name uses the row's own time, so the test does not depend on the clock.
  EXPECT_EQ(row.image, reviewCaptureImageName(1, cloud, row.utc_time));
  EXPECT_EQ(w_.window.statusText, "REVCLOUD archived #1: " + row.image + " | " + folder.string());
  EXPECT_EQ(row.entity_id, cloud);
  EXPECT_EQ(row.source_drawing, "Untitled");
  EXPECT_EQ(row.width_px, 1280u);
  EXPECT_EQ(row.height_px, 800u);
  // The bounds are compared exactly, so they must come back from the manifest without losing
  // digits.
  const Aabb2 bounds = w_.window.document.store.entityBounds(cloud);
  EXPECT_EQ(row.min_x, bounds.minX);
  EXPECT_EQ(row.min_y, bounds.minY);
  EXPECT_EQ(row.max_x, bounds.maxX);
  EXPECT_EQ(row.max_y, bounds.maxY);
  // The count is read after the capture, so archiving must not itself count as a change to the
  // drawing.
  EXPECT_EQ(row.geometry_revision, w_.window.document.store.changeCount);
  const std::optional<platform::DecodedImage> image = platform::decodeImageFile(folder / row.image);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 800u);
  EXPECT_EQ(rgbAt(*image, 0, 0), 0x232323u);
  EXPECT_EQ(rgbAt(*image, 1279, 799), 0x232323u);
}

TEST_F(ReviewCaptureWindow, TheFirstNativeSaveMovesOnlyItsOwnTabsCaptures) {
  drawCloud();
  const std::uint64_t first = activeTabId();
  // The new tab becomes the active one, so the next cloud belongs to it and not to the first
  // drawing.
  w_.window.newDrawingTab();
  const std::uint64_t second = activeTabId();
  ASSERT_NE(first, second);
  drawCloud("10,10 20,30");
  EXPECT_EQ(rowsOf(untitledFolder(second)).size(), 1u);

  // The saved drawing's archive already holds capture 3.
  const std::filesystem::path site = dir_ / "w" / "site.kvbin";
  const std::filesystem::path archive = dir_ / "w" / "site.reviews";
  std::filesystem::create_directories(archive);
  test::writeFileBytes(archive / "old.png", "png");
  ReviewCaptureRecord existing;
  existing.capture_id = 3;
  existing.entity_id = 9;
  existing.image = "old.png";
  // The row is written straight into the archive before the save, so the migration meets a folder
  // already in use.
  ASSERT_TRUE(appendReviewCapture(archive, existing));

  // Saving acts on the active tab, so the first drawing has to be brought back before it is saved.
  ASSERT_TRUE(w_.window.switchTab(first));
  saveAs(site);
  EXPECT_EQ(w_.window.statusText, "Saved: site.kvbin");
  const std::vector<ReviewCaptureRecord> rows = rowsOf(archive);
  ASSERT_EQ(rows.size(), 2u);
  // The moved capture was number 1 in its own folder. It is renumbered after the highest id
  // already present, 3 + 1 = 4, so ids in the archive stay unique.
  EXPECT_EQ(rows[1].capture_id, 4u);
  // Moving a capture keeps the drawing name recorded when it was taken; only later captures carry
  // the file's name.
  EXPECT_EQ(rows[1].source_drawing, "Untitled");
  EXPECT_TRUE(std::filesystem::is_regular_file(archive / rows[1].image));
  EXPECT_FALSE(std::filesystem::exists(untitledFolder(first)));
  EXPECT_EQ(rowsOf(untitledFolder(second)).size(), 1u);

  // Later captures go beside the file; a second Save As and an export move nothing.
  drawCloud("200,0 300,40");
  EXPECT_EQ(rowsOf(archive).size(), 3u);
  EXPECT_EQ(rowsOf(archive).back().source_drawing, "site.kvbin");
  // The drawing already has a native file, so its captures stay with site.kvbin and no second
  // archive is made.
  saveAs(dir_ / "w" / "other.kvbin");
  EXPECT_EQ(rowsOf(archive).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "w" / "other.reviews"));
  ASSERT_TRUE(w_.window.switchTab(second));
  // A DXF export gives the tab no native file, so its capture stays in the unsaved drawing's
  // folder.
  saveAs(dir_ / "w" / "second.dxf", 2);
  EXPECT_EQ(rowsOf(untitledFolder(second)).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "w" / "second.reviews"));
}

TEST_F(ReviewCaptureWindow, AFailedMigrationIsTheResultOfTheSave) {
  drawCloud();
  const std::filesystem::path folder = untitledFolder(activeTabId());
  // A plain file occupies the path the archive folder needs, so creating the directory fails while
  // writing the drawing still works.
  test::writeFileBytes(dir_ / "site.reviews", "in the way");
  saveAs(dir_ / "site.kvbin");
  EXPECT_EQ(w_.window.statusText,
            "Drawing saved, but review archive migration needs attention: could not create "
            "review archive directory: File exists");
  // The drawing takes its new path even so, and the capture remains readable in the old folder.
  EXPECT_EQ(w_.window.activeTabPath(), dir_ / "site.kvbin");
  EXPECT_EQ(rowsOf(folder).size(), 1u);
}

TEST_F(ReviewCaptureWindow, CaptureFailuresLeaveTheCloudInTheDrawing) {
  w_.host.fileAnswers = {msg::FileChoice{(dir_ / "site.kvbin").string(), 1}};
  ASSERT_TRUE(w_.window.save());
  // The obstacle comes after the save; placed earlier, it would already have stood in the way
  // while saving.
  test::writeFileBytes(dir_ / "site.reviews", "in the way");
  const std::uint64_t cloud = drawCloud();
  EXPECT_EQ(w_.window.statusText,
            "REVCLOUD created; review archive failed: could not create review archive directory: "
            "File exists");
  EXPECT_TRUE(w_.window.document.store.containsEntity(cloud));

  // The reply is built by hand because a typed REVCLOUD would name a cloud that exists. Entity 999
  // is not in this drawing, so the window has nothing to capture.
  CommandReply reply;
  reply.ok = true;
  reply.kind = 19;
  reply.message = "REVCLOUD created #999";
  reply.payload = "999";
  w_.window.applyCommandReply(reply);
  EXPECT_EQ(w_.window.statusText, "REVCLOUD created, but review capture target no longer exists");
}

TEST_F(ReviewCaptureWindow, ReviewArchiveOpensTheGalleryUnderEveryName) {
  const std::filesystem::path page = untitledFolder(activeTabId()) / "index.html";
  for (const char* line : {"REVIEWARCHIVE", "revarchive", "RVA"}) {
    SCOPED_TRACE(line);
    // Cleared on each pass, so the check below sees only what this spelling opened.
    opener_->opened.clear();
    w_.submit(line);
    EXPECT_EQ(w_.window.statusText, kOpenedEmptyArchive);
    EXPECT_TRUE(std::filesystem::is_regular_file(page));
    EXPECT_EQ(opener_->opened, std::vector<std::string>{platform::fileUriOf(page)});
  }
  // The same reply handed in directly must lead to the same result as the typed names.
  CommandReply reply;
  reply.ok = true;
  reply.kind = 20;
  reply.message = "Open Review Archive";
  opener_->opened.clear();
  w_.window.applyCommandReply(reply);
  EXPECT_EQ(w_.window.statusText, kOpenedEmptyArchive);
  EXPECT_EQ(opener_->opened.size(), 1u);

  drawCloud();
  w_.submit("RVA");
  EXPECT_EQ(w_.window.statusText,
            "Opened Review Archive | records 1 | images 1 | missing 0 | recovered/orphan 0");
  // From here the launcher refuses, so the status must report the failure although the archive
  // itself is in order.
  opener_->succeeds = false;
  w_.submit("RVA");
  EXPECT_EQ(w_.window.statusText, "Could not open Review Archive");
}

TEST_F(ReviewCaptureWindow, ReviewArchiveReportsAnUnavailableFolderOrAnAuditWarning) {
  w_.host.fileAnswers = {msg::FileChoice{(dir_ / "site.kvbin").string(), 1}};
  ASSERT_TRUE(w_.window.save());
  test::writeFileBytes(dir_ / "site.reviews", "in the way");
  w_.submit("RVA");
  EXPECT_EQ(w_.window.statusText,
            "Review Archive unavailable: could not create review archive directory: File exists");
  // With no folder there is nothing to show, so the launcher must not be called at all.
  EXPECT_TRUE(opener_->opened.empty());

  std::filesystem::remove(dir_ / "site.reviews");
  // A non-empty directory sits at the page's temporary name, so the gallery cannot be written
  // although the archive folder itself is usable.
  std::filesystem::create_directories(dir_ / "site.reviews" / "index.html.tmp" / "x");
  w_.submit("RVA");
  EXPECT_EQ(w_.window.statusText, "Review Archive audit warning: could not write review gallery");
  // Without a page the folder itself is opened.
  EXPECT_EQ(opener_->opened, std::vector<std::string>{platform::fileUriOf(dir_ / "site.reviews")});
}

}  // namespace
}  // namespace kv::ui
