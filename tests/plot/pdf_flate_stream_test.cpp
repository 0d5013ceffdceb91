// The staged output stream and Flate streaming: exact offsets, round trips through zlib over
// awkward sizes, and the fixed messages of unreadable spools and failed writes.
#include "plot/pdf/pdf_flate_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

#include "platform/fs/file_descriptor.h"
#include "plot/pdf/native_pdf_writer.h"
#include "plot/pdf/pdf_output_stream.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown_message.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Drives the Flate streaming and the object writer against real files, then reads the files back
// and compares their bytes or inflates them with zlib. Data goes from a spool file through a
// PdfFlateEncoder into a PdfOutputStream built on a file descriptor; writeFlateStream returns the
// compressed size, and the stream's position moves on by the same amount. Output must be flushed
// before it is read back. One encoder serves several streams in turn, even after a failed one, so
// no state may carry over.
PdfOutputStream openStream(const fs::path& path) {
  return PdfOutputStream(platform::FileDescriptor(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)));
}

// The buffer has one byte more than expected: it is never empty, even for a size of 0, and a
// result one byte too long comes back whole instead of failing for lack of room. uncompress
// replaces size with the real length.
std::string inflate(const std::string& compressed, std::size_t expectedSize) {
  std::string out(expectedSize + 1, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  out.resize(size);
  return out;
}

using kv::test::thrownMessage;

TEST(WriteFlateStream, RoundTripsPrefixSpoolAndSuffixOverAwkwardSizes) {
  test::TempDir dir;
  std::mt19937 random(11);
  const std::size_t block = 64 * 1024;
  PdfFlateEncoder encoder;  // one state for every case, as for the streams of one file
  // The sizes lie on both sides of a block boundary, where a read loop can lose or repeat a byte;
  // 3 * 65536 + 17 = 196625 ends in a short last block.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 17}) {
    SCOPED_TRACE(size);
    std::string spool(size, '\0');
    for (char& c : spool)
      c = static_cast<char>(random() % 7 + 'a');  // compressible, not trivial
    test::writeBytes(dir / "spool", spool);
    const std::string prefix(block + 5, 'p');  // fed in slices of at most one block
    const std::string suffix = "Q\n";

    std::uint64_t written = 0;
    {
      PdfOutputStream out = openStream(dir / "out");
      out.write("head");
      written = writeFlateStream(out, encoder, dir / "spool", prefix, suffix);
      // The return value counts only this stream, so the four bytes of the head are added to get
      // the position.
      EXPECT_EQ(out.position(), 4 + written);
      ASSERT_TRUE(out.flush());
      ASSERT_TRUE(out.close());
    }
    const std::string file = test::readBytes(dir / "out");
    ASSERT_EQ(file.size(), 4 + written);
    EXPECT_EQ(inflate(file.substr(4), prefix.size() + size + suffix.size()),
              prefix + spool + suffix);
  }
}

TEST(WriteFlateStream, ReportsUnreadableSpoolsAndFailedWrites) {
  test::TempDir dir;
  PdfOutputStream out = openStream(dir / "out");
  PdfFlateEncoder encoder;
  EXPECT_EQ(thrownMessage([&] { writeFlateStream(out, encoder, dir / "missing", "", ""); }),
            "cannot open PDF resource spool");
  fs::create_directory(dir / "folder");
  // On Linux a folder can be opened for reading but not read, so this reaches the read step, which
  // the missing file never gets to.
  EXPECT_EQ(thrownMessage([&] { writeFlateStream(out, encoder, dir / "folder", "", ""); }),
            "PDF resource spool read error");

  // /dev/full takes nothing: the first drained block fails.
  std::string noise(300 * 1024, '\0');
  // Random bytes hardly compress, so output has to be written while the stream is still running.
  std::mt19937 random(3);
  for (char& c : noise)
    c = static_cast<char>(random());
  test::writeBytes(dir / "noise", noise);
  PdfOutputStream full(platform::FileDescriptor(::open("/dev/full", O_WRONLY | O_CLOEXEC)));
  EXPECT_EQ(thrownMessage([&] { writeFlateStream(full, encoder, dir / "noise", "", ""); }),
            "PDF stream write failed");
  EXPECT_TRUE(full.failed());
  EXPECT_EQ(thrownMessage([&] { pdfOutputOffset(full); }), "PDF output seek failed");
  EXPECT_FALSE(full.flush());

  // The encoder is reset after the failed stream: the next one is complete on its own.
  const std::string text = "after a failure\n";
  test::writeBytes(dir / "small", text);
  PdfOutputStream again = openStream(dir / "again");
  const std::uint64_t written = writeFlateStream(again, encoder, dir / "small", "", "");
  ASSERT_TRUE(again.flush());
  const std::string file = test::readBytes(dir / "again");
  EXPECT_EQ(file.size(), written);
  EXPECT_EQ(inflate(file, text.size()), text);
}

TEST(NativePdfWriter, ObjectsStartOnceInsideThePlannedTable) {
  test::TempDir dir;
  PdfOutputStream out = openStream(dir / "out");
  out.write("%PDF-1.7\n");
  NativePdfWriter writer(out, 4);
  writer.writeStreamObject(2, "", "abc");
  // The header is 9 bytes long, so object 2 starts at offset 9.
  EXPECT_EQ(writer.offsets()[2], 9u);
  writer.writeStreamObject(3, "/Filter /None", "");
  // A planned size of 4 counts entry 0, leaving 1..3 for objects: 0 and 4 are outside and 2 is
  // taken. The refused calls add nothing to the bytes compared below.
  for (const std::uint32_t n : {0u, 2u, 4u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(thrownMessage([&] { writer.beginObject(n); }), "duplicate/out-of-range PDF object");
  }
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(test::readBytes(dir / "out"),
            "%PDF-1.7\n2 0 obj\n<< /Length 3  >>\nstream\nabc\nendstream\nendobj\n"
            "3 0 obj\n<< /Length 0 /Filter /None >>\nstream\n\nendstream\nendobj\n");
}

}  // namespace
}  // namespace kv
