// libFuzzer target for the console's command lines: each line of an input goes to one console
// session, built-in file commands included, in a private folder that holds a drawing, a DXF
// file, a link to /dev/zero and a pipe without a writer. No line may stall or exhaust memory
// (libFuzzer's time-out and memory limit catch both), a line holding a NUL byte never changes a
// file, and lines that name anything outside the folder are skipped.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/cli_session.h"
#include "document/document.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLines = 16;
constexpr char kPlanDxf[] =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The private folder and the regular files it starts every input with.
class Folder {
 public:
  Folder() {
    // No converter runs: no bridge, no dwgread, an interpreter that fails at once.
    ::setenv("KALVENOR_DWG_BRIDGE", "/nonexistent", 1);
    ::setenv("KALVENOR_DWGREAD", "", 1);
    ::setenv("KALVENOR_PYTHON", "/bin/false", 1);
    std::string name = (fs::temp_directory_path() / "kv-cli-fuzz-XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    root_ = name;
    fs::create_symlink("/dev/zero", root_ / "zero.dxf");
    fs::create_symlink("/dev/zero", root_ / "zero.kvbin");
    if (::mkfifo((root_ / "pipe.dxf").c_str(), 0600) != 0) std::abort();
    if (::mkfifo((root_ / "pipe.kvbin").c_str(), 0600) != 0) std::abort();
    kv::Document drawing;
    kv::Vec2 start{0, 0}, end{3, 4};
    drawing.store.addLine(start, end, kv::EntityStyle{});
    if (!drawing.saveKvbinFile(root_ / "plan.kvbin")) std::abort();
    std::ofstream(root_ / "plan.dxf", std::ios::binary) << kPlanDxf;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
      if (entry.is_regular_file()) files_[entry.path()] = fileBytes(entry.path());
  }

  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& root() const { return root_; }

  // Back to the starting files: what a line made is removed, what it changed is rewritten.
  void reset() {
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      const bool kept = files_.count(entry.path()) != 0 || entry.is_symlink() ||
                        entry.status().type() == fs::file_type::fifo;
      if (!kept) fs::remove_all(entry.path());
    }
    for (const auto& [path, bytes] : files_)
      if (fileBytes(path) != bytes) std::ofstream(path, std::ios::binary) << bytes;
  }

  // Names and bytes of the regular files now in the folder.
  std::map<fs::path, std::string> snapshot() const {
    std::map<fs::path, std::string> now;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
      if (entry.is_regular_file() && !entry.is_symlink())
        now[entry.path()] = fileBytes(entry.path());
    return now;
  }

 private:
  fs::path root_;
  std::map<fs::path, std::string> files_;
};

// The folder is current only while an input runs: libFuzzer reads and writes its corpus by
// names relative to the folder it was started in.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CurrentFolder() { fs::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path previous_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  folder.reset();
  const CurrentFolder inFolder(folder.root());
  std::ostringstream out;
  kv::CliSession session(out);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t lines = 0; !text.empty() && lines < kMaxLines; ++lines) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Only names inside the folder: no separator, so nothing outside it is read or written.
    if (line.find_first_of("/\\") != std::string_view::npos) continue;
    const bool holdsNul = line.find('\0') != std::string_view::npos;
    const auto before = holdsNul ? folder.snapshot() : std::map<fs::path, std::string>();
    if (!session.handleLine(line)) break;
    if (holdsNul && folder.snapshot() != before) {
      std::fprintf(stderr, "cli_session_fuzz: a line with a NUL byte changed a file\n");
      std::abort();
    }
  }
  return 0;
}
