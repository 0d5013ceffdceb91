// The recent drawing previews: the list kept in the protected file, the boxes of a preview, and
// a file that is damaged, foreign or linked read as an empty list and replaced by the next
// recording.
#include "app/shell/recent_preview_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/store/geometry_store.h"
#include "platform/protect/protected_data.h"
#include "tests/support/file_bytes.h"
#include "tests/support/math_constants.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// Keeps the order of the list, because the tests check which drawing stands in front as well as
// which ones are held.
std::vector<std::string> namesOf(const std::vector<RecentPreview>& previews) {
  std::vector<std::string> names;
  for (const RecentPreview& p : previews)
    names.push_back(p.fileName);
  return names;
}

// Whole seconds since the epoch with the fraction cut off, the unit in which recordedAt is
// compared.
std::uint64_t now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A directory iterator gives no fixed order, so the names are sorted before a test compares them.
// Subfolders appear by name only and are not entered.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void addLine(GeometryStore& store, Vec2 a, Vec2 b) {
  store.addLine(a, b, {});
}

// Points the store at a temporary data folder for each test. Members are initialised in the order
// they are declared, and both dataHome and file read home, so home has to stay first.
class RecentPreviewFile : public ::testing::Test {
 protected:
  test::TempDir home;
  test::ScopedVariable dataHome{"XDG_DATA_HOME", (home.path() / "share").c_str()};
  // Spelled out here rather than taken from filePath(), so the first test can compare the two; the
  // other tests damage or replace the file through this path.
  std::filesystem::path file = home.path() / "share" / "kalvenor" / "recent-previews.dpapi";
  // Stays empty in the fixture's tests, so the previews they record have no boxes and only names,
  // times and file handling matter.
  GeometryStore store;
  Aabb2 unitBounds{0, 0, 1, 1};

  // Opens the file with the user's key and gives back the plain record, so a recording or a save
  // must have come first. It uses EXPECT because the ASSERT macros return without a value and
  // cannot stand in a function that returns one.
  std::vector<std::uint8_t> unsealed() {
    const std::string sealed = test::readFileBytes(file);
    std::vector<std::uint8_t> plain;
    platform::UserKey key;
    EXPECT_TRUE(platform::loadUserKey(key, false));
    EXPECT_TRUE(platform::openWithKey(
        key.bytes, kRecentPreviewsPurpose,
        {reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()}, plain));
    return plain;
  }
};

TEST_F(RecentPreviewFile, LivesInTheDataFolderOwnerOnlyAndSealsTheRecord) {
  EXPECT_EQ(RecentPreviewStore::filePath(), file);
  // Nothing has been recorded yet, and that reads as an empty list, not as an error.
  EXPECT_TRUE(RecentPreviewStore::load().empty());
  ASSERT_TRUE(RecentPreviewStore::recordDrawing(store, "/drawings/a.kvbin", unitBounds));
  struct stat info {};
  // lstat does not follow a link, so the mode checked is that of the entry itself. The mask then
  // leaves the file type bits out of the comparison.
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The file starts with the mark of the sealed form; the record's own magic shows up only after
  // opening, as checked below.
  EXPECT_EQ(test::readFileBytes(file).substr(0, 8), "KVPROT01");
  const std::vector<std::uint8_t> plain = unsealed();
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 7), "KVRP-1\n");
  // Only the store and the key's folder: no staged file is left behind.
  EXPECT_EQ(namesIn(file.parent_path()),
            (std::vector<std::string>{"keys", "recent-previews.dpapi"}));
}

TEST_F(RecentPreviewFile, RecordingANameAgainMovesItToTheFrontWithTheNewerTime) {
  // The times 5 and 6 lie far below the present clock, so an entry that kept its old time would
  // fail the comparison with before, while b has to keep its 6.
  ASSERT_TRUE(RecentPreviewStore::save({{"a.kvbin", 5, {{1, 1, 1, 1}}}, {"b.kvbin", 6, {}}}));
  // Taken ahead of the recording and in whole seconds, so the check must allow equality: both
  // readings often fall in the same second.
  const std::uint64_t before = now();
  // Only the last part of the path becomes the name, which is why this recording matches the saved
  // "a.kvbin".
  ASSERT_TRUE(RecentPreviewStore::recordDrawing(store, "/drawings/a.kvbin", unitBounds));
  const std::vector<RecentPreview> previews = RecentPreviewStore::load();
  EXPECT_EQ(namesOf(previews), (std::vector<std::string>{"a.kvbin", "b.kvbin"}));
  EXPECT_GE(previews[0].recordedAt, before);
  EXPECT_TRUE(previews[0].boxes.empty());  // the new, empty drawing's boxes
  EXPECT_EQ(previews[1].recordedAt, 6u);
}

TEST_F(RecentPreviewFile, ASixthDrawingDropsTheOldest) {
  // The six recordings can share one second, so the order expected below has to come from the
  // order of the calls and not from comparing times.
  for (int i = 1; i <= 6; ++i)
    ASSERT_TRUE(RecentPreviewStore::recordDrawing(
        store, "/drawings/d" + std::to_string(i) + ".kvbin", unitBounds));
  EXPECT_EQ(namesOf(RecentPreviewStore::load()),
            (std::vector<std::string>{"d6.kvbin", "d5.kvbin", "d4.kvbin", "d3.kvbin", "d2.kvbin"}));
  // Case matters: "D6.KVBIN" is another drawing.
  ASSERT_TRUE(RecentPreviewStore::recordDrawing(store, "/other/D6.KVBIN", unitBounds));
  // Still five: the new name came in at the front and pushed out d2. Had it matched d6 regardless
  // of case, d5 would stand second.
  EXPECT_EQ(RecentPreviewStore::load().size(), 5u);
  EXPECT_EQ(RecentPreviewStore::load()[1].fileName, "d6.kvbin");
}

TEST_F(RecentPreviewFile, ADamagedForeignOrLinkedFileReadsEmptyAndTheNextRecordingReplacesIt) {
  ASSERT_TRUE(RecentPreviewStore::save({{"old.kvbin", 1, {}}}));
  // Kept as raw bytes, so each case can put back exactly this file before spoiling it.
  const std::string good = test::readFileBytes(file);
  const std::vector<std::uint8_t> plain = unsealed();
  const std::string record(plain.begin(), plain.end());
  // Seals the same valid record under the given key and use. A file made this way differs from a
  // good one only in how it was sealed, so an empty list cannot be blamed on the record.
  const auto sealUnder = [&](std::span<const std::uint8_t, 32> key, std::string_view use) {
    std::vector<std::uint8_t> sealed;
    EXPECT_TRUE(platform::sealWithKey(
        key, use, {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}, sealed));
    return std::string(sealed.begin(), sealed.end());
  };
  const std::array<std::uint8_t, 32> otherKey = {9, 9, 9};
  platform::UserKey userKey;
  // The real key is needed for the case of another use: with the key right, only the purpose text
  // is left to refuse the file.
  ASSERT_TRUE(platform::loadUserKey(userKey, false));

  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  // The lambdas hold references to good, file and the keys, so they may run only inside this test.
  // The oversized case appends 262144 = 256 * 1024 bytes to the good file and so passes 256 KiB by
  // the length of that file.
  const Case cases[] = {
      {"one byte appended", [&] { test::writeFileBytes(file, good + "x"); }},
      {"one byte cut", [&] { test::writeFileBytes(file, good.substr(0, good.size() - 1)); }},
      {"empty", [&] { test::writeFileBytes(file, ""); }},
      {"sealed under another key",
       [&] { test::writeFileBytes(file, sealUnder(otherKey, kRecentPreviewsPurpose)); }},
      {"sealed for another use",
       [&] { test::writeFileBytes(file, sealUnder(userKey.bytes, "Kalvenor other data")); }},
      {"larger than 256 KiB", [&] { test::writeFileBytes(file, good + std::string(262144, 'x')); }},
      {"a link to a good store",
       [&] {
         // The target holds the intact bytes and would load if the link were followed, so an empty
         // list shows that the link itself is refused.
         const std::filesystem::path elsewhere = home.path() / "elsewhere.dpapi";
         test::writeFileBytes(elsewhere, good);
         // create_symlink fails when the name is already taken, so the regular file has to go
         // first.
         std::filesystem::remove(file);
         std::filesystem::create_symlink(elsewhere, file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(file, good);
    // Proves that the restored file reads well, so the empty list after spoil() is due to the
    // damage alone.
    ASSERT_EQ(namesOf(RecentPreviewStore::load()), std::vector<std::string>{"old.kvbin"});
    c.spoil();
    EXPECT_TRUE(RecentPreviewStore::load().empty());
    ASSERT_TRUE(RecentPreviewStore::recordDrawing(store, "/drawings/new.kvbin", unitBounds));
    // The recording put a regular file in place of the link instead of writing through it.
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    // Nothing of the unreadable list is carried over: old.kvbin is gone and the new drawing stands
    // alone.
    EXPECT_EQ(namesOf(RecentPreviewStore::load()), std::vector<std::string>{"new.kvbin"});
    // Clears the name, so the next case starts from a newly written regular file whatever this one
    // left there.
    std::filesystem::remove(file);
  }
}

TEST_F(RecentPreviewFile, AFailedWriteKeepsThePreviousFileAndLeavesNoStagedFile) {
  ASSERT_TRUE(RecentPreviewStore::recordDrawing(store, "/drawings/a.kvbin", unitBounds));
  const std::string before = test::readFileBytes(file);
  // Names the record cannot hold, and a path without a file name.
  EXPECT_FALSE(RecentPreviewStore::recordDrawing(store, "/drawings/\xff.kvbin", unitBounds));
  // A path that ends in a slash has an empty file name, which the record does not accept.
  EXPECT_FALSE(RecentPreviewStore::recordDrawing(store, "/drawings/", unitBounds));
  EXPECT_FALSE(RecentPreviewStore::save(std::vector<RecentPreview>(6, {"a.kvbin", 1, {}})));
  // The whole file is compared byte for byte, so a refused recording may not even write the same
  // list again.
  EXPECT_EQ(test::readFileBytes(file), before);

  // The move over a folder fails; the staged file goes.
  std::filesystem::remove(file);
  // A regular file cannot be renamed over a folder, which makes the last step of the write fail.
  // The folder inside keeps it from being empty, so a plain remove of that path would fail too.
  std::filesystem::create_directory(file);
  std::filesystem::create_directory(file / "inside");
  EXPECT_FALSE(RecentPreviewStore::recordDrawing(store, "/drawings/b.kvbin", unitBounds));
  EXPECT_TRUE(std::filesystem::is_directory(file));
  // The only extension allowed here is that of the target itself; the key folder has none. A
  // staged file left with an extension would fail the comparison and be named in the message.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().extension(), entry.path() == file ? ".dpapi" : "") << entry.path();
}

TEST_F(RecentPreviewFile, WithoutADataFolderNothingIsReadOrWritten) {
  // By the XDG rules a missing XDG_DATA_HOME falls back to a folder under HOME, so both variables
  // have to go before no data folder is left.
  const test::ScopedVariable noData("XDG_DATA_HOME", nullptr);
  const test::ScopedVariable noHome("HOME", nullptr);
  EXPECT_TRUE(RecentPreviewStore::filePath().empty());
  EXPECT_TRUE(RecentPreviewStore::load().empty());
  EXPECT_FALSE(RecentPreviewStore::recordDrawing(store, "/drawings/a.kvbin", unitBounds));
}

// The line pass takes every 84th line because ceil(10000 / 120) = 84; indices 0, 84, ... 9996 make
// exactly 120 boxes. The entity pass adds the remaining 40, up to the limit of 160.
TEST(RecentPreviewBoxes, TenThousandLinesAreSampledEvery84thThenTheEntitiesFillUp) {
  GeometryStore store;
  for (int i = 0; i < 10000; ++i)
    addLine(store, {double(i), 0}, {double(i), 1});
  const RecentPreview preview =
      RecentPreviewStore::buildPreview(store, "lines.kvbin", Aabb2{0, 0, 10000, 1});
  ASSERT_EQ(preview.boxes.size(), 160u);
  for (std::size_t k = 0; k < 120; ++k) {
    SCOPED_TRACE(k);
    // The width of 10000 maps to 1000, so line i lands at i / 10 with the fraction cut off: k = 1
    // gives 84 / 10 = 8 and k = 119 gives 9996 / 10 = 999.
    EXPECT_EQ(preview.boxes[k].x, static_cast<std::int16_t>(84 * k / 10));
    EXPECT_EQ(preview.boxes[k].height, 1000);
  }
  // Entities 0, 63, 126, ... (ceil(10000 / 160) = 63) until 160 boxes are held.
  EXPECT_EQ(preview.boxes[120].x, 0);
  EXPECT_EQ(preview.boxes[121].x, 6);
  // The 40th entity taken is number 63 * 39 = 2457, which lands at 245.
  EXPECT_EQ(preview.boxes[159].x, static_cast<std::int16_t>(63 * 39 / 10));
}

TEST(RecentPreviewBoxes, AnEmptyOrNonFiniteExtentGivesNoBoxes) {
  GeometryStore store;
  // The line is finite and has a size, so the missing boxes below come from the bounds alone.
  addLine(store, {0, 0}, {10, 10});
  for (const Aabb2& bounds :
       {Aabb2::empty(), Aabb2{0, 0, kInf, 10}, Aabb2{kNaN, 0, 10, 10}, Aabb2{0, -kInf, 10, 10}}) {
    const RecentPreview preview = RecentPreviewStore::buildPreview(store, "a.kvbin", bounds);
    EXPECT_TRUE(preview.boxes.empty());
    // A preview without boxes still carries its name, so the drawing can be listed.
    EXPECT_EQ(preview.fileName, "a.kvbin");
  }
}

// Each axis is scaled on its own, x by 1000 / 200 = 5 and y by 1000 / 100 = 10, and y is turned
// over so that the top of the drawing is 0. The second line spans x 0 to 100 and y 50 to 100,
// hence the box 0, 0, 500, 500. The third reaches past every edge and is cut to the full frame.
TEST(RecentPreviewBoxes, BothAxesSpanTheFrameAndNonFiniteBoxesAreSkipped) {
  GeometryStore store;
  addLine(store, {0, 0}, {200, 100});      // the whole drawing
  addLine(store, {0, 100}, {100, 50});     // its top-left quarter
  addLine(store, {-50, 150}, {250, -10});  // beyond every edge
  LineRecord broken;
  // One infinite coordinate is enough to drop the whole box, even though the other end point is
  // finite.
  broken.a = {kInf, 0};
  broken.b = {10, 10};
  store.lines.push_back(broken);
  const RecentPreview preview =
      RecentPreviewStore::buildPreview(store, "wide.kvbin", Aabb2{0, 0, 200, 100});
  ASSERT_GE(preview.boxes.size(), 3u);
  EXPECT_EQ(preview.boxes[0], (PreviewBox{0, 0, 1000, 1000}));
  EXPECT_EQ(preview.boxes[1], (PreviewBox{0, 0, 500, 500}));
  EXPECT_EQ(preview.boxes[2], (PreviewBox{0, 0, 1000, 1000}));
  // The line pass skipped the broken record: the entity pass follows at once.
  EXPECT_EQ(preview.boxes.size(), 6u);
  // Covers the boxes of both passes, so the frame limits hold for the entity boxes as well as for
  // the three compared above.
  for (const PreviewBox& box : preview.boxes)
    for (const std::int16_t value : {box.x, box.y, box.width, box.height}) {
      EXPECT_GE(value, 0);
      EXPECT_LE(value, 1000);
    }
}

TEST(RecentPreviewBoxes, NamesAreCutAtWholeCodePointsWithin200Utf16Units) {
  GeometryStore store;
  const std::string smile = "\xF0\x9F\x98\x80";
  // The 199 letters take 199 units and the emoji needs a surrogate pair, which would make 201. It
  // is dropped whole, and the cut ends the name there: the shorter "b.kvbin" behind it is not
  // pulled forward to fill the gap.
  const std::string name = std::string(199, 'a') + smile + "b.kvbin";
  EXPECT_EQ(RecentPreviewStore::buildPreview(store, name, Aabb2::empty()).fileName,
            std::string(199, 'a'));
  // Each syllable is one UTF-16 unit but three UTF-8 bytes, so 201 of them are cut to 200, or 600
  // bytes. That stays inside the 768 bytes a record accepts for a name.
  const std::string hangul201 = [] {
    std::string text;
    for (int i = 0; i < 201; ++i)
      text += "\xED\x95\x9C";
    return text;
  }();
  EXPECT_EQ(RecentPreviewStore::buildPreview(store, hangul201, Aabb2::empty()).fileName.size(),
            600u);
}

}  // namespace
}  // namespace kv
