/*
 * Locates and runs external programs that turn a DWG into a DXF, for use when the bridge gives no
 * result. A finder resolves a program path from the environment, and the caller hands it to the
 * matching converter, which builds an argument vector, runs it as a child process and waits for
 * the exit code. The calls share no state beyond the environment and the file system. Exit code 0
 * alone is not success: each converter also looks for the DXF afterwards. The dwgread routes work
 * in the DXF's own folder, while the Core Console and dwg2dxf routes use a request folder that
 * they remove before returning.
 */
#include "dwg/convert/fallback_converters.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <vector>

#include "dwg/convert/bridge_supervision.h"
#include "dwg/convert/converter_files.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/import_text_helpers.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"

namespace kv {

namespace {

// Callers may pass null when they do not want the text, so the failure paths go through here
// instead of writing to the pointer.
void setFallbackReason(std::string* reason, const char* text) {
  if (reason) *reason = text;
}

// A failed lookup, such as a missing file or an unreadable folder, counts as "not a regular file"
// instead of throwing, so one bad PATH entry cannot end a search.
bool isRegularQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Empty entries are kept for the callers to skip: "/a::/b" gives "/a", "" and "/b", and an empty
// text gives one empty entry.
std::vector<std::string> splitPath(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(':', begin);
    // For the last entry end is npos, and substr cuts the huge length off at the end of the text.
    entries.emplace_back(text.substr(begin, end - begin));
    if (end == std::string_view::npos) return entries;
    begin = end + 1;
  }
}

// Making the path absolute first matters for a bare name: "out.dxf" has an empty parent, which
// would be no usable working folder.
std::filesystem::path absoluteParent(const std::filesystem::path& path) {
  return std::filesystem::absolute(path).parent_path();
}

// Paths go to converters absolute, so that no file name can read as an option.
std::string absoluteText(const std::filesystem::path& path) {
  return std::filesystem::absolute(path).string();
}

// Runs a converter's argument vector in workingFolder; true with exit code 0 only.
bool runConverter(const std::vector<std::string>& argv,
                  const std::filesystem::path& workingFolder) {
  // Starts as a failure code, so a value the call leaves untouched cannot read as success.
  std::uint32_t exitCode = 1;
  return runProcessAndWait(argv, workingFolder, exitCode) && exitCode == 0;
}

// A file name in the working folder as an argument; one starting with '-' gets "./" so that it
// cannot read as an option.
std::string relativeName(const std::filesystem::path& name) {
  // "-plan.dwg" becomes "./-plan.dwg", while "plan.dwg" stays as it is.
  const std::string text = name.string();
  return text.starts_with('-') ? "./" + text : text;
}

// Errors are dropped because cleanup must not change the outcome of a conversion that has already
// been decided.
void removeTreeQuietly(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::filesystem::path findDwgread() {
  const char* value = std::getenv("KALVENOR_DWGREAD");
  if (value && *value == '\0') return {};
  const std::string name = value ? value : "dwgread";
  // "/opt/bin/dwgread" is tested directly and never falls back to PATH, while a bare "dwgread" has
  // no parent path and goes on to the search below.
  if (value && !std::filesystem::path(name).parent_path().empty())
    return isRegularQuietly(name) ? std::filesystem::path(name) : std::filesystem::path();
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const std::string& entry : splitPath(path)) {
    // Relative entries name the current folder, which may hold anything.
    if (entry.empty() || entry.front() != '/') continue;
    const std::filesystem::path candidate = std::filesystem::path(entry) / name;
    if (isRegularQuietly(candidate)) return candidate;
  }
  return {};
}

// The checks run before the child starts, so each refusal has its own reason and leaves the file
// system untouched.
bool convertDwgWithDwgread(const std::filesystem::path& program, const std::filesystem::path& dwg,
                           const std::filesystem::path& dxf, std::string* reason) {
  if (program.empty() || !std::filesystem::is_regular_file(program)) {
    setFallbackReason(reason, "LibreDWG dwgread executable is unavailable");
    return false;
  }
  if (!std::filesystem::is_regular_file(dwg)) {
    setFallbackReason(reason, "DWG source is not a regular file");
    return false;
  }
  // symlink_status does not follow links, so even a dangling link at the DXF path counts as
  // existing and the converter cannot write through it.
  if (std::filesystem::exists(std::filesystem::symlink_status(dxf))) {
    setFallbackReason(reason, "Recovery output already exists; refusing overwrite");
    return false;
  }
  std::uint32_t exitCode = 1;
  const bool ran =
      runProcessAndWait({program.string(), "-O", "DXF", "-o", absoluteText(dxf), absoluteText(dwg)},
                        absoluteParent(dxf), exitCode);
  std::error_code error;
  if (!ran || exitCode != 0) {
    // An output that existed beforehand was refused above, so this clears the partial file of the
    // failed run. The error_code form keeps a missing file from throwing.
    std::filesystem::remove(dxf, error);
    setFallbackReason(reason, "LibreDWG dwgread conversion failed");
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(dxf, error);
  // The error has to be tested too: for a missing file file_size returns the largest value, which
  // would pass a test for 0 alone.
  if (error || size == 0) {
    std::filesystem::remove(dxf, error);
    setFallbackReason(reason, "LibreDWG returned no nonempty DXF document");
    return false;
  }
  if (reason) reason->clear();
  return true;
}

std::filesystem::path findCoreConsole() {
  const char* value = std::getenv("KALVENOR_ACCORECONSOLE");
  if (!value || *value == '\0') return {};
  const std::filesystem::path named(value);
  return std::filesystem::exists(named) ? named : std::filesystem::path();
}

// The lines answer the program's prompts in sequence, so their order matters. FILEDIA 0 comes
// first because it makes DXFOUT ask for the file name on the command line instead of in a dialog.
std::string coreConsoleScript(const std::filesystem::path& dxf) {
  return "FILEDIA\r\n0\r\n_.DXFOUT\r\n" + quotePathArgument(dxf) + "\r\n16\r\n_.QUIT\r\nN\r\n";
}

bool convertDwgWithCoreConsole(const std::filesystem::path& program,
                               const std::filesystem::path& dwg, const std::filesystem::path& dxf,
                               std::string* reason) {
  const std::string dxfText = dxf.string();
  // A line break or a quote in the path would add script lines of its own.
  if (dxfText.find_first_of("\r\n\"") != std::string::npos) {
    setFallbackReason(reason, "AutoCAD Core Console failed to canonicalize DWG to ASCII DXF");
    return false;
  }
  const std::filesystem::path folder = tryCreateRequestDirectory();
  bool converted = false;
  if (!folder.empty()) {
    // The script lives in the request folder, which is also the child's working folder, so
    // removing that folder removes the script as well.
    const std::filesystem::path script =
        folder / ("kalvenor_dxfout_" + std::to_string(::getpid()) + ".scr");
    platform::FileDescriptor file(platform::createExclusiveFile(script));
    const std::string text = coreConsoleScript(dxf);
    // The file is closed before the child starts, and a failed write or close skips the run, so an
    // incomplete script is never executed.
    if (file.isOpen() && platform::writeAll(file.get(), text.data(), text.size()) && file.close()) {
      std::error_code missing;
      converted = runConverter({program.string(), "/i", absoluteText(dwg), "/s", script.string()},
                               folder) &&
                  std::filesystem::exists(dxf, missing);
    }
    removeTreeQuietly(folder);
  }
  if (!converted)
    setFallbackReason(reason, "AutoCAD Core Console failed to canonicalize DWG to ASCII DXF");
  return converted;
}

// Unlike findDwgread, this accepts whatever exists under the name and reads no override variable.
std::filesystem::path findExecutableOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const std::string& entry : splitPath(path)) {
    // An empty or relative entry would run a program from the current folder.
    if (entry.empty() || entry.front() != '/') continue;
    const std::filesystem::path candidate = std::filesystem::path(entry) / name;
    std::error_code missing;
    if (std::filesystem::exists(candidate, missing)) return candidate;
  }
  return {};
}

// Compared with convertDwgWithDwgread, this leaves a failed output in place and does not touch the
// reason on success.
bool convertDwgWithDwgreadShell(const std::filesystem::path& program,
                                const std::filesystem::path& dwg, const std::filesystem::path& dxf,
                                std::string* reason) {
  std::error_code missing;
  if (runConverter({program.string(), "-O", "DXF", "-o", absoluteText(dxf), absoluteText(dwg)},
                   absoluteParent(dxf)) &&
      std::filesystem::exists(dxf, missing))
    return true;
  setFallbackReason(reason, "LibreDWG dwgread -O DXF conversion failed");
  return false;
}

bool convertDwgWithDwg2dxf(const std::filesystem::path& program, const std::filesystem::path& dwg,
                           const std::filesystem::path& dxf, std::string* reason) {
  const std::filesystem::path folder = tryCreateRequestDirectory();
  const std::filesystem::path staged = folder / dwg.filename();
  // An empty folder is tested first, so the copy is not attempted when no request folder could be
  // made.
  if (folder.empty() || !copyBesideAndRename(dwg, staged)) {
    removeTreeQuietly(folder);
    setFallbackReason(reason, "failed to stage DWG for dwg2dxf");
    return false;
  }
  // The child gets only a file name and runs in the request folder, so its result is expected
  // beside the copy: "plan.dwg" staged there should yield "plan.dxf" in the same folder.
  std::filesystem::path output = folder / dwg.filename();
  output.replace_extension(".dxf");
  std::error_code missing;
  // The result must be copied to its destination before the folder is removed, and a failed copy
  // counts as a failed conversion.
  const bool converted =
      runConverter({program.string(), "-y", relativeName(dwg.filename())}, folder) &&
      std::filesystem::exists(output, missing) && copyBesideAndRename(output, dxf);
  removeTreeQuietly(folder);
  if (!converted) setFallbackReason(reason, "LibreDWG dwg2dxf conversion failed");
  return converted;
}

}  // namespace kv
