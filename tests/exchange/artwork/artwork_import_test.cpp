// Artwork import through the converter: the interpreter's command line, its failures and time
// limit, the staging folder, and our script on hand-written PDF files.
#include "exchange/artwork/artwork_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/store/entity_records.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "tests/exchange/artwork/artwork_file_builder.h"
#include "tests/exchange/artwork/pdf_file_writer.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
// Imports artwork through an external converter process and checks the command line, the errors,
// the time limit, the staging folder and the resulting drawing. One fixture puts a small shell
// script in the interpreter's place, which records how it was called and then copies a prepared
// file, fails or sleeps. The other runs the real Python script on PDF files built in the test. In
// both, the converter writes art.bin into a staging folder, the importer reads it into the
// document, and failures come back as a message.
constexpr char kRequiresPython[] =
    "PDF/AI import requires Python 3.9+ (/usr/bin/python3 or KALVENOR_PYTHON). Check that "
    "python3-pypdf is installed.";

using kv::test::readFileBytes;

using kv::test::writeFileBytes;

// One entry per line without its newline; a final newline adds no empty entry, so the size equals
// the number of arguments or runs the stub recorded.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// Members are built in the order they are declared: dir_ comes first because artwork_ is made from
// it, and both exist when the constructor writes its files.
class ArtworkImportTest : public ::testing::Test {
 protected:
  ArtworkImportTest() {
    settings_.script = dir_ / "pdf_ai_import.py";
    // The stub never reads this script, but the importer refuses to start when the file is
    // missing.
    writeFileBytes(settings_.script, "# stands in for the converter\n");
    writeFileBytes(artwork_, "%PDF-1.4\n");
  }

  // A stand-in interpreter: records its arguments and folder, then runs body.
  void useStub(const std::string& body) {
    const fs::path stub = dir_ / "python-stub";
    // Each argument goes on a line of its own in args, which is overwritten by each run, while
    // runs grows by a line per run. The body comes last, so both records exist even if it exits or
    // hangs.
    writeFileBytes(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_ / "args").string() +
                             "'\necho run >> '" + (dir_ / "runs").string() + "'\n" + body + "\n");
    // The stub is started directly as a program, so it needs execute permission.
    fs::permissions(stub, fs::perms::owner_all);
    // emplace destroys the earlier override before it sets the new one, so a test can change stubs
    // without stacking them.
    python_.emplace("KALVENOR_PYTHON", stub.c_str());
  }

  // Expects the import to fail, and checks with each failure that no entity reached the document
  // and the staging folder is gone. Returns the message for the caller to compare.
  std::string importFails() {
    std::string error;
    EXPECT_FALSE(importArtworkFile(document_, artwork_, nullptr, &error, settings_));
    EXPECT_TRUE(document_.store.entityIndex.empty());
    expectStagingGone();
    return error;
  }

  // The folder the stub ran in (the parent of its art.bin) is gone.
  void expectStagingGone() {
    const std::vector<std::string> args = lines(readFileBytes(dir_ / "args"));
    // The third argument is the output path, so its parent is the staging folder. These checks
    // apply when a run recorded its three arguments.
    if (args.size() == 3) {
      EXPECT_EQ(fs::path(args[2]).filename(), "art.bin");
      EXPECT_FALSE(fs::exists(fs::path(args[2]).parent_path()));
    }
  }

  test::TempDir dir_;
  // The spaces, quotes and final backslash test how the command line is passed: badly quoted, the
  // name would split in two or the backslash would swallow a closing quote.
  fs::path artwork_ = dir_ / "plan \"A\" \\";
  ArtworkImportSettings settings_;
  std::optional<test::ScopedVariable> python_;
  Document document_;
};

TEST_F(ArtworkImportTest, StubGetsTheArgumentsAndItsFileIsRead) {
  test::ArtworkFileBuilder file;
  // The 2 must match the two records that follow, one path and one text.
  file.header(2, {"images skipped"})
      .path(1, 0xFF0000, "Page 1", {{{0, 0}, {10, 0}}})
      .text(0, "Page 1", {1, 2}, 3, 0, "A-101");
  file.write(dir_ / "prepared.bin");
  // The stub plays the converter by copying the prepared file to its third argument, where the
  // importer looks for the result.
  useStub("cp '" + (dir_ / "prepared.bin").string() + "' \"$3\"");
  ArtworkImportReport report;
  std::string error;
  ASSERT_TRUE(importArtworkFile(document_, artwork_, &report, &error, settings_)) << error;
  EXPECT_EQ(report.objectsImported, 2u);
  EXPECT_EQ(report.notes, std::vector<std::string>{"images skipped"});
  EXPECT_EQ(document_.selectedEntities.size(), 2u);
  // The layer named in the file is placed under an Import/ prefix.
  EXPECT_TRUE(document_.layers.findIdByName("Import/Page 1"));

  const std::vector<std::string> args = lines(readFileBytes(dir_ / "args"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], settings_.script.string());
  // The converter is given an absolute path, so it does not depend on the folder it runs in.
  EXPECT_EQ(args[1], fs::absolute(artwork_).string());
  EXPECT_EQ(args[1].back(), '\\');
  expectStagingGone();
}

TEST_F(ArtworkImportTest, ConverterFailures) {
  struct Case {
    const char* name;
    std::string stub;
    std::string message;
  };
  // The shell works this path out at run time, because the staging folder is not known beforehand:
  // art.error.txt lies beside the output file.
  const std::string errorFile = "\"$(dirname \"$3\")/art.error.txt\"";
  // In the second case the carriage return and the newline each become a space, hence the two
  // spaces in the message. In the third, 18000 bytes of alternating x and newline leave 9000 x
  // characters, of which 4096 are kept. The links are not followed, and the last file has the
  // right opening mark but a record count of zero.
  const Case cases[] = {
      {"exit 3 without an error file", "exit 3", kRequiresPython},
      {"error file and exit 1", "printf 'Encrypted\\r\\nfile' > " + errorFile + "; exit 1",
       "Encrypted  file"},
      {"long error file", "yes x | head -c 18000 | tr -d '\\n' > " + errorFile + "; exit 1",
       std::string(4096, 'x')},
      {"error file as a link", "ln -s /etc/hostname " + errorFile + "; exit 1", kRequiresPython},
      {"exit 0 without a file", "exit 0", "Invalid artwork interchange size"},
      {"art.bin as a link", "ln -s '" + (dir_ / "elsewhere.bin").string() + "' \"$3\"",
       "Invalid artwork interchange size"},
      {"malformed art.bin", "printf 'KVART001' > \"$3\"; head -c 8 /dev/zero >> \"$3\"",
       "Invalid artwork record count"},
  };
  // The target of the art.bin link is a valid file, so that case can fail only because of the link
  // and not because of the content.
  test::ArtworkFileBuilder()
      .header(1)
      .path(1, 0, "A", {{{0, 0}, {1, 1}}})
      .write(dir_ / "elsewhere.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub appends to runs, so the count must start again for each case.
    fs::remove(dir_ / "runs");
    useStub(c.stub);
    EXPECT_EQ(importFails(), c.message);
    // Exactly one line means that a failing converter is not tried a second time.
    EXPECT_EQ(lines(readFileBytes(dir_ / "runs")).size(), 1u);
  }
}

TEST_F(ArtworkImportTest, TimeLimitEndsTheConverter) {
  // The marker is written before the sleep, so its presence proves that the stub was running when
  // the limit ended it, not that it failed to start.
  useStub("echo started > '" + (dir_ / "started").string() + "'; sleep 30");
  settings_.timeLimit = std::chrono::milliseconds(300);
  EXPECT_EQ(importFails(), "PDF/AI import helper timed out");
  EXPECT_TRUE(fs::exists(dir_ / "started"));
}

TEST_F(ArtworkImportTest, RefusedBeforeTheConverterRuns) {
  useStub("exit 0");
  std::string error;
  EXPECT_FALSE(importArtworkFile(document_, dir_ / "missing.pdf", nullptr, &error, settings_));
  EXPECT_EQ(error, "Artwork file not found");
  settings_.script = dir_ / "no-tools" / "pdf_ai_import.py";
  EXPECT_FALSE(importArtworkFile(document_, artwork_, nullptr, &error, settings_));
  EXPECT_EQ(error, "Missing tools/pdf_ai_import.py; keep the tools folder beside Kalvenor");
  // No run was recorded, so both refusals came before a process was started.
  EXPECT_FALSE(fs::exists(dir_ / "runs"));

  // A bare interpreter name nobody has cannot start.
  python_.emplace("KALVENOR_PYTHON", "kalvenor-no-such-python");
  // The script has to exist again, otherwise the import would stop at the missing script and never
  // reach the interpreter.
  settings_.script = dir_ / "pdf_ai_import.py";
  EXPECT_FALSE(importArtworkFile(document_, artwork_, nullptr, &error, settings_));
  EXPECT_EQ(error, kRequiresPython);
}

// Our script under the system interpreter, on PDF files written here byte by byte.
class ArtworkScriptTest : public ::testing::Test {
 protected:
  ArtworkScriptTest() : python_("KALVENOR_PYTHON", nullptr) {
    // Takes the converter from the source tree, so these tests exercise the real script and not a
    // copy.
    settings_.script = fs::path(KV_SOURCE_DIR) / "tools" / "pdf_ai_import.py";
  }

  // One 612 x 792 page with the content, Helvetica as F1, a form Fm1 and an image Im1.
  static std::string page(const std::string& content) {
    // The objects are numbered from 1 by their place in this list, and references such as 4 0 R
    // depend on it. Inserting an object in the middle would redirect the ones after it; add new
    // ones at the end.
    return test::pdfFile(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >> >> >>",
         test::pdfStream(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         test::pdfStream("0 1 0 RG 0 0 m 10 10 l S",
                         "/Type /XObject /Subtype /Form /BBox [0 0 20 20] "),
         test::pdfStream("\xff\x00\x00",
                         "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8 ")});
  }

  // The caller chooses the file name because the extension matters: the same bytes are imported as
  // .pdf and as .ai.
  bool importBytes(const std::string& bytes, const std::string& name, std::string* error,
                   ArtworkImportReport* report = nullptr) {
    const fs::path path = dir_ / name;
    writeFileBytes(path, bytes);
    return importArtworkFile(document_, path, report, error, settings_);
  }

  test::TempDir dir_;
  test::ScopedVariable python_;
  ArtworkImportSettings settings_;
  Document document_;
};

// Path points are stored on a grid of 1e-6.
void expectNear(Vec2 actual, double x, double y) {
  EXPECT_NEAR(actual.x, x, 1e-6);
  EXPECT_NEAR(actual.y, y, 1e-6);
}

TEST_F(ArtworkScriptTest, HandWrittenPdfAndTheSameBytesAsAi) {
  // The content draws a stroked rectangle, a square with a square hole, a curve, the form twice
  // and a text. Both squares run the same way round, so the hole depends on the even-odd operator
  // f*.
  const std::string artwork = page(
      "1 0 0 RG 10 20 100 50 re S\n"
      "0 0 1 rg 200 200 m 300 200 l 300 300 l 200 300 l h 225 225 m 275 225 l 275 275 l "
      "225 275 l h f*\n"
      "0 G 0 0 m 50 100 100 100 150 0 c S\n"
      "q 1 0 0 1 400 0 cm /Fm1 Do Q q 1 0 0 1 400 100 cm /Fm1 Do Q\n"
      "BT /F1 12 Tf 1 0 0 1 72 700 Tm (A-101) Tj ET\n");
  // PDF user space has 72 units to the inch and the document is in millimetres, so 72 units become
  // 25.4 and 10 become about 3.53.
  constexpr double mm = 25.4 / 72;
  for (const char* name : {"art.pdf", "art.ai"}) {
    SCOPED_TRACE(name);
    // A new document for each name keeps the selection and its indexes from carrying over.
    document_ = Document();
    std::string error;
    ArtworkImportReport report;
    ASSERT_TRUE(importBytes(artwork, name, &error, &report)) << error;
    // Rectangle, square, curve, two forms and text make six objects. The curve becomes an instance
    // of a prototype, so five are selected as entities and one as an instance.
    EXPECT_EQ(report.objectsImported, 6u);
    EXPECT_EQ(report.curvePrototypes, 1u);
    EXPECT_TRUE(report.notes.empty());
    ASSERT_EQ(document_.selectedEntities.size(), 5u);
    ASSERT_EQ(document_.selectedInstances.size(), 1u);

    const std::uint64_t rectangle = document_.selectedEntities[0];
    EXPECT_EQ(document_.store.entityStyle(rectangle)->color, 0xFF0000u);
    const std::vector<Vec2> corners = document_.store.copyPathPoints(rectangle);
    ASSERT_EQ(corners.size(), 4u);
    expectNear(corners[0], 10 * mm, 20 * mm);
    // The opposite corner is the origin of the re operator plus its size: 10 + 100 and 20 + 50.
    expectNear(corners[2], 110 * mm, 70 * mm);

    const std::uint64_t square = document_.selectedEntities[1];
    // The hole is the second loop of the same surface, not an entity of its own.
    EXPECT_EQ(document_.store.surfaceLoopCount(square), 2u);
    EXPECT_EQ(document_.store.surfaceHatch(square)->color, 0x0000FFu);
    EXPECT_EQ(document_.store.entityStyle(square)->flags, 0x700);

    // The form, drawn twice under its two placements.
    expectNear(document_.store.copyPathPoints(document_.selectedEntities[2])[0], 400 * mm, 0);
    // The form's line ends at (10, 10), and the second placement moves it by (400, 100) to (410,
    // 110).
    expectNear(document_.store.copyPathPoints(document_.selectedEntities[3])[1], 410 * mm,
               110 * mm);
    // The green is set inside the form, so it must win over the black in force on the page when
    // the form is drawn.
    EXPECT_EQ(document_.store.entityStyle(document_.selectedEntities[3])->color, 0x00FF00u);

    // The curve is selected as an instance and takes no place in this list, so the text is the
    // fifth entity and not the sixth.
    const TextRecord text = *document_.store.findText(document_.selectedEntities[4]);
    EXPECT_EQ(text.text, "A-101");
    EXPECT_NEAR(text.position.x, 72 * mm, 1e-5);
    EXPECT_NEAR(text.position.y, 700 * mm, 1e-5);
    EXPECT_NEAR(text.height, 12 * mm, 1e-9);
    EXPECT_TRUE(document_.layers.findIdByName("Import/Page 1"));
  }
}

TEST_F(ArtworkScriptTest, NotesAndRefusedFiles) {
  std::string error;
  ArtworkImportReport report;
  ASSERT_TRUE(importBytes(page("0 0 m 10 10 l S q 10 0 0 10 0 0 cm /Im1 Do Q 0 0 5 5 re W n"),
                          "image.pdf", &error, &report))
      << error;
  // The line imports normally, so the image and the clipping path are reported as notes and do not
  // fail the import.
  EXPECT_EQ(report.notes, (std::vector<std::string>{
                              "Images were skipped.",
                              "Clipping paths were ignored; clipped artwork shows whole."}));

  // The content starts with the PostScript mark instead of %PDF, and the extension is .ai, which
  // gives a message that tells the user how to save the file again.
  EXPECT_FALSE(importBytes("%!PS-Adobe-3.0\n%%Creator: x\nnewpath\n", "old.ai", &error));
  EXPECT_EQ(error,
            "This .ai file is PostScript, not PDF-compatible; save it with PDF compatibility and "
            "import it again.");

  // The page is valid before qpdf encrypts it, so the refusal below is due to the encryption
  // alone.
  writeFileBytes(dir_ / "plain.pdf", page("0 0 m 10 10 l S"));
  const test::ToolResult encrypted =
      test::runTool({"qpdf", "--encrypt", "user", "owner", "256", "--",
                     (dir_ / "plain.pdf").string(), (dir_ / "locked.pdf").string()});
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.output;
  // The document still holds the line from the first import, so the refused file is checked
  // against this count and not against zero.
  const std::size_t entities = document_.store.entityIndex.size();
  EXPECT_FALSE(importArtworkFile(document_, dir_ / "locked.pdf", nullptr, &error, settings_));
  EXPECT_EQ(error, "Encrypted PDF/AI files cannot be imported; save an unprotected copy.");
  EXPECT_EQ(document_.store.entityIndex.size(), entities);
}

}  // namespace
}  // namespace kv
