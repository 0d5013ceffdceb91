// Read-only mappings of whole files.
#include "platform/fs/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(MappedFile, MapsTheWholeFileAndNamesTheFailingStep) {
  test::TempDir dir;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is mapped.
  std::ofstream(dir / "data") << "abcdef";
  std::ofstream(dir / "empty");
  MappedFile file;
  ASSERT_EQ(file.open(dir / "data"), MappedFile::Failure::None);
  ASSERT_EQ(file.size(), 6u);
  EXPECT_EQ(static_cast<char>(file.bytes()[5]), 'f');
  // Opening again on the same object drops the earlier mapping even when it fails: the size goes
  // from 6 to 0.
  EXPECT_EQ(file.open(dir / "empty"), MappedFile::Failure::Empty);
  EXPECT_EQ(file.size(), 0u);
  EXPECT_EQ(file.open(dir / "missing"), MappedFile::Failure::Open);
}

}  // namespace
}  // namespace kv::platform
