// Tests of the staging reader's mapped file view: contents, close and a repeated close.
#include "dwg/staging_reader/mapped_file_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Takes one view through open, read, close and reopen on real files in a temporary folder, then
// through opens that fail. The view keeps its state between calls, so data() and size() are read
// again after closes and refused opens to show that nothing is left behind.
TEST(MappedFileView, MapsContentsAndCloseClearsAllFields) {
  test::TempDir dir;
  const std::string contents = "staging bytes";
  {
    // The inner scope ends the stream's life, which flushes the bytes before the view opens the
    // file.
    std::ofstream file(dir / "view.bin", std::ios::binary);
    file << contents;
  }
  MappedFileView view;
  ASSERT_EQ(view.open(dir / "view.bin"), MappedFileView::Failure::None);
  // Size and pointer are asserted because the memcmp below reads contents.size() bytes through
  // data().
  ASSERT_EQ(view.size(), contents.size());
  ASSERT_NE(view.data(), nullptr);
  EXPECT_EQ(std::memcmp(view.data(), contents.data(), contents.size()), 0);

  view.close();
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_EQ(view.size(), 0u);
  EXPECT_TRUE(view.bytes().empty());
  view.close();
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_EQ(view.size(), 0u);

  // The file was released: it maps again from the closed view.
  ASSERT_EQ(view.open(dir / "view.bin"), MappedFileView::Failure::None);
  EXPECT_EQ(view.size(), contents.size());
}

TEST(MappedFileView, MissingAndEmptyFilesAreRefusedAndLeaveViewClear) {
  test::TempDir dir;
  { std::ofstream empty(dir / "empty.bin", std::ios::binary); }
  MappedFileView view;
  EXPECT_EQ(view.open(dir / "absent.bin"), MappedFileView::Failure::Open);
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_EQ(view.open(dir / "empty.bin"), MappedFileView::Failure::Empty);
  EXPECT_EQ(view.data(), nullptr);
  EXPECT_EQ(view.size(), 0u);
  view.close();
}

}  // namespace
}  // namespace kv
