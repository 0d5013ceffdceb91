// The hatch patterns known by name: the built-in ANSI31 and the process-wide library of
// patterns loaded from PAT files, with the lookup that gives a pattern's line families at a
// scale and angle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hatch/hatch_families.h"
#include "core/text/ascii_trim.h"

namespace kv {

struct PatLoadStats;

struct HatchPatternDefinition {
  std::string name;  // normalised
  std::string description;
  std::vector<HatchLineFamily> families;  // 1 to 64, in file order
};

// One per process; any thread may look patterns up. The built-in ANSI31 is not stored in it.
class HatchPatternLibrary {
 public:
  static HatchPatternLibrary& instance();

  // A copy of the pattern stored under the normalised name.
  std::optional<HatchPatternDefinition> find(std::string_view name) const;
  // "ANSI31" first, then every stored name but ANSI31 in byte order.
  std::vector<std::string> listNames() const;
  // Stores the patterns under their names, replacing the same-named ones; the number replaced.
  std::size_t store(const std::map<std::string, HatchPatternDefinition>& patterns);

  // Reads one PAT file (a regular file, not a link, at most 4 MiB) and stores its patterns in
  // one step; a file that fails leaves the library as it was. *stats receives the counts, with
  // the names taken in the library added to replaced.
  bool loadPatFile(const std::filesystem::path& path, PatLoadStats* stats = nullptr,
                   std::string* error = nullptr);
  // Every ".pat" regular file (not a link) of the folder, in name order, so that later files
  // replace earlier ones; the sum of the patterns loaded from the files that succeeded.
  std::uint64_t loadPatFolder(const std::filesystem::path& folder);

 private:
  HatchPatternLibrary() = default;

  mutable std::mutex mutex_;
  std::map<std::string, HatchPatternDefinition> patterns_;
};

// Trimmed and upper-cased byte by byte.
std::string normalizePatternName(std::string_view name);

// The families of a built-in pattern (only "ANSI31", already normalised: 45 degrees, lines 3.175
// apart) scaled and turned by angle in radians; empty for any other name.
std::vector<HatchLineFamily> builtinHatchFamilies(std::string_view name, double scale,
                                                  double angleRadians);

// The families of the named pattern (ANSI31 always the built-in one) at the scale and angle in
// degrees; empty for an unknown name, a scale not in (0, 1e9] or an angle not finite or beyond
// 1e9 in size.
std::vector<HatchLineFamily> patternFamiliesByName(std::string_view name, double scale,
                                                   double angleDegrees);

}  // namespace kv
