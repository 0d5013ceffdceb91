// Every reader of a file named from outside, as the programs and the window use them: a link to
// /dev/zero or a pipe without a writer where the file should be is refused at once, without a
// read that could take gigabytes, and with the reader's own answer for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/runtime/command_index.h"
#include "core/hash/sha256.h"
#include "document/document.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "exchange/artwork/artwork_import.h"
#include "exchange/svg/svg_import.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_model.h"
#include "kalvgit/file_services.h"
#include "platform/image/image_file.h"
#include "platform/sysinfo/process_memory.h"
#include "plot/page_setup/print_presets.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"
#include "plot/preflight/plot_preflight_rules.h"
#include "tests/support/temp_dir.h"
#include "text/shx/font_scan.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// One reader: its answer for the path, "" when it has no message and only refuses.
struct Reader {
  // Labels the failure trace and also selects the wording in expectedRefusal, so renaming an entry
  // can change the answer the test expects.
  const char* name;
  const char* extension;
  // Returns "accepted" when the reader took the path, otherwise its refusal text. It runs twice
  // per test, once for the device and once for the pipe.
  std::function<std::string(const fs::path&)> read;
};

// An accepted path must not pass for a refusal, so it yields a word that no expected text equals.
// A reader that refuses but leaves the reason empty fails too, since those using this helper are
// all expected to give words.
std::string reasonOf(bool accepted, const std::string& reason) {
  return accepted ? "accepted" : reason;
}

// For readers that give no message. The argument has the opposite sense to reasonOf's: callers
// pass true for a refusal, hence the negations at the calls.
std::string refusedOr(bool refused) {
  return refused ? "" : "accepted";
}

// The table is built on the first call and kept for the rest of the run. Its lambdas capture
// nothing and make fresh targets on each call, so whatever the device leaves behind cannot affect
// the pipe's result.
const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"DXF", ".dxf",
       [](const fs::path& path) {
         Document target;
         std::string reason;
         const bool read =
             importCanonicalDxf(target, path, DwgImportOptions{}, {}, nullptr, &reason);
         return reasonOf(read, reason);
       }},
      {"DWG", ".dwg",
       [](const fs::path& path) {
         Document target;
         std::string reason;
         const bool read =
             DwgImport::importFile(target, path, DwgImportOptions{}, nullptr, &reason);
         return reasonOf(read, reason);
       }},
      {"SVG", ".svg",
       [](const fs::path& path) {
         Document target;
         std::string reason;
         return reasonOf(importSvgFile(target, path, nullptr, &reason), reason);
       }},
      {"3DM", ".3dm",
       [](const fs::path& path) {
         ThreeDmModel model;
         std::string reason;
         return reasonOf(readThreeDmFile(path, &model, &reason), reason);
       }},
      {"PDF artwork", ".pdf",
       [](const fs::path& path) {
         Document target;
         std::string reason;
         return reasonOf(importArtworkFile(target, path, nullptr, &reason), reason);
       }},
      {"native drawing", ".kvbin",
       [](const fs::path& path) {
         Document target;
         std::string reason;
         return reasonOf(openKvbinFile(target, path, &reason), reason);
       }},
      {"CTB", ".ctb",
       [](const fs::path& path) {
         PlotStyleTable table;
         std::string reason;
         return reasonOf(readCtbFile(table, path, &reason), reason);
       }},
      {"plot table", ".kvplot",
       [](const fs::path& path) {
         PlotStyleTable table;
         std::string reason;
         return reasonOf(readPlotTableFile(table, path, &reason), reason);
       }},
      {"print presets", ".ini",
       [](const fs::path& path) {
         PrintPresetSet presets;
         std::string reason;
         return reasonOf(readPrintPresets(path, presets, &reason), reason);
       }},
      {"preflight rules", ".rules",
       [](const fs::path& path) {
         std::vector<PlotPreflightRule> rules;
         std::string reason;
         return reasonOf(loadPlotPreflightRules(path, rules, &reason), reason);
       }},
      {"SHX font scan", ".shx",
       [](const fs::path& path) { return refusedOr(!shx::isShxFile(path, nullptr)); }},
      {"SHX font load", ".shx",
       [](const fs::path& path) {
         // The second argument is 1 << 20, or 1048576.
         return refusedOr(!kalvgit::readBoundedRegularFile(path, 1 << 20));
       }},
      {"image", ".png",
       [](const fs::path& path) {
         // Both entry points have to refuse. If decoding accepts the path, the probe is skipped
         // and the answer is already "accepted".
         return refusedOr(!platform::decodeImageFile(path) && !platform::probeImageFile(path));
       }},
      {"command index", ".csv",
       [](const fs::path& path) {
         std::vector<CommandIndexEntry> entries;
         return refusedOr(!CommandIndex::parseFile(path, &entries));
       }},
      {"file digest", ".bin", [](const fs::path& path) { return refusedOr(!sha256FileHex(path)); }},
  };
  return all;
}

// What each reader says of a path that is no regular file: its own fixed words where it had
// them before, else the shared message.
std::string expectedRefusal(const Reader& reader, const fs::path& path) {
  // A std::string, so that == compares the text and not the pointers.
  const std::string name = reader.name;
  if (name == "print presets") return "Unsafe or oversized preset file";
  if (name == "preflight rules") return "Preflight rules file is unreadable or too large";
  // These entries answer through refusedOr, which has only the empty string for a refusal. The
  // prefix test takes in both SHX entries.
  if (name.starts_with("SHX") || name == "image" || name == "command index" ||
      name == "file digest")
    return "";
  // The path is part of the message, so the link and the pipe have different expected texts. The
  // link is named by its own path, not as /dev/zero.
  return "not a regular file: " + path.string();
}

TEST(RegularFileReaders, RefuseDevicesAndPipesAtOnce) {
  test::TempDir dir;
  // The peak is a high-water mark that does not fall, so the unsigned subtraction at the end
  // cannot wrap.
  const std::uint64_t peakBefore = platform::readProcessMemory()->peakWorkingSetBytes;
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    // The extension stays on the name, as in zero.dxf and pipe.dxf, so that a reader that looks at
    // it meets the kind it handles.
    const fs::path zero = dir / (std::string("zero") + reader.extension);
    const fs::path pipe = dir / (std::string("pipe") + reader.extension);
    // Two entries share .shx, so the second finds the link already made, and creating it again
    // would throw. is_symlink looks at the link itself and not at the device behind it.
    if (!fs::is_symlink(zero)) fs::create_symlink("/dev/zero", zero);
    // symlink_status examines the entry without opening it, so a pipe left by the earlier .shx
    // entry does no harm here. A second mkfifo on the same name would fail and end the test.
    if (!fs::exists(fs::symlink_status(pipe))) {
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    }
    EXPECT_EQ(reader.read(zero), expectedRefusal(reader, zero));
    // A pipe without a writer would block the reader for ever.
    EXPECT_EQ(reader.read(pipe), expectedRefusal(reader, pipe));
  }
  // The limit is 256 MiB, 268435456 bytes, for the growth over the whole loop: 15 readers with two
  // paths each, not a limit for each reader.
  EXPECT_LT(platform::readProcessMemory()->peakWorkingSetBytes - peakBefore,
            std::uint64_t{256} << 20);
}

}  // namespace
}  // namespace kv
