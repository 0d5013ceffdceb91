/*
 * Turns folders and SHX files into a list of resources that can be previewed before anything is
 * copied. Root folders come from font and linetype search paths and the environment; links and
 * repeats are dropped by comparing normalized paths. Each input is either offered to the SHX scan
 * or walked as a tree, where the extension picks a kind and a size limit and the first bytes of a
 * font must fit that kind. One walk object carries the counters, the paths taken and the sort keys
 * through all inputs, so caps and de-duplication apply across the whole call.
 */
#include "lisp/appload/appload_discovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "lisp/library/lisp_source_inspection.h"
#include "platform/fs/bounded_file_read.h"
#include "text/linetypes/lin_search_paths.h"
#include "text/shx/font_scan.h"
#include "text/shx/font_search_roots.h"

namespace kv {

namespace {

// The number of ranked LIN files whose folders APPLOAD SCAN searches.
constexpr std::uint64_t kApploadLinFolderLimit = 64;

// Ties an extension to a kind and its largest size in bytes. The extension is written in lower
// case with its dot, since it is compared with the result of lowerExtension.
struct ApploadKindRule {
  std::string_view extension;
  ApploadResourceKind kind;
  std::uint64_t maximum;
};

// The first match wins, so an extension belongs here once. Both compiled forms share one kind:
// they are listed for the preview, though the import refuses them.
constexpr std::array<ApploadKindRule, 8> kApploadKindRules = {{
    {".shx", ApploadResourceKind::kShxFont, kMaxApploadShxBytes},
    {".ttf", ApploadResourceKind::kTrueTypeFont, kMaxApploadFontBytes},
    {".otf", ApploadResourceKind::kOpenTypeFont, kMaxApploadFontBytes},
    {".ttc", ApploadResourceKind::kFontCollection, kMaxApploadFontBytes},
    {".lin", ApploadResourceKind::kLinetypeFile, kMaxApploadTextBytes},
    {".lsp", ApploadResourceKind::kLispSource, kMaxApploadTextBytes},
    {".fas", ApploadResourceKind::kCompiledLisp, kMaxApploadCompiledBytes},
    {".vlx", ApploadResourceKind::kCompiledLisp, kMaxApploadCompiledBytes},
}};

// Folds ASCII letters without consulting the locale: 'S' (83) + 32 is 's' (115), so "Txt.SHX"
// gives ".shx". A file named just ".shx" has no extension for std::filesystem and gives an empty
// string.
std::string lowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return extension;
}

// The pointer refers to the static table and stays valid; null means the extension is not one
// APPLOAD handles.
const ApploadKindRule* apploadRuleFor(const std::filesystem::path& path) {
  const std::string extension = lowerExtension(path);
  for (const ApploadKindRule& rule : kApploadKindRules)
    if (rule.extension == extension) return &rule;
  return nullptr;
}

// The key for de-duplication and sorting. lexically_normal works on the text alone, turning
// "a/./b/../c" into "a/c", so the same file reached through differently named folders keeps two
// keys.
std::string normalizedApploadPath(const std::filesystem::path& path) {
  return normalizeResourcePath(path.lexically_normal());
}

// The link test comes first because is_directory follows links and would accept a link to a
// folder. A path that cannot be examined is not a folder either.
bool isRealFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return !std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
         std::filesystem::is_directory(path, ec);
}

// Linetype and LISP kinds pass here on their size alone; their text is read during the import.
bool passesContentTest(const std::filesystem::path& path, ApploadResourceKind kind) {
  switch (kind) {
    case ApploadResourceKind::kShxFont:
      return shx::isShxFile(path, nullptr);
    case ApploadResourceKind::kTrueTypeFont:
    case ApploadResourceKind::kOpenTypeFont:
    case ApploadResourceKind::kFontCollection:
      return looksLikeFontFile(path, kind);
    default:
      return true;
  }
}

// One discovery in progress with the normalized paths already taken.
struct ApploadWalk {
  ApploadDiscovery discovery;
  // Also holds files that failed their tests in walkFolder, so overlapping folders count such a
  // file as refused once.
  std::set<std::string> taken;
  // The normalized path of each resource, in list order: the sort key.
  std::vector<std::string> keys;

  bool capReached() const { return discovery.resources.size() >= kMaxApploadResources; }

  // False when a cap stopped the discovery.
  bool offerShxInput(const std::filesystem::path& file) {
    // Tested before counting, unlike in walkFolder, so a refused call leaves visited as it was.
    if (discovery.visited >= kMaxApploadVisited || capReached()) {
      discovery.truncated = true;
      return false;
    }
    ++discovery.visited;
    const shx::FontScanResult scan = shx::collectShxFiles({file}, 1);
    discovery.refused += scan.rejected;
    for (const shx::FontFileCandidate& font : scan.files) {
      std::string key = normalizedApploadPath(font.path);
      // An SHX file given directly and also lying in a walked folder is listed once, whichever
      // comes first.
      if (!taken.insert(key).second) continue;
      discovery.resources.push_back({font.path, ApploadResourceKind::kShxFont, font.bytes});
      // keys[i] must describe discovery.resources[i]: the final sort orders the resources through
      // their keys, so the two vectors grow together.
      keys.push_back(std::move(key));
    }
    return true;
  }

  // Returns false just for a cap. A folder that cannot be opened, or an error midway, ends this
  // walk but returns true, so the remaining inputs are still searched.
  bool walkFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
      ++discovery.visited;
      // Counted first, so 10000 entries are examined and the next one stops the walk with visited
      // at 10001. Likewise, a full list sets truncated when a further entry turns up, not when the
      // last slot is filled.
      if (discovery.visited > kMaxApploadVisited || capReached()) {
        discovery.truncated = true;
        return false;
      }
      const std::filesystem::directory_entry& item = *walk;
      std::error_code typeError;
      // A file at depth 5 can still be listed, while a folder at depth 5 is not entered.
      if (walk.depth() >= kApploadDescentDepth || item.is_symlink(typeError))
        walk.disable_recursion_pending();
      // is_regular_file follows links, so links must be ruled out before it is asked.
      if (item.is_symlink(typeError) || !item.is_regular_file(typeError)) continue;
      const ApploadKindRule* rule = apploadRuleFor(item.path());
      if (!rule) continue;
      std::string key = normalizedApploadPath(item.path());
      if (!taken.insert(key).second) continue;
      std::uint64_t size = 0;
      // The size test needs no open and runs first. A .lin file of 4194304 bytes passes and one of
      // 4194305 is refused.
      if (regularFileSizeWithin(item.path(), rule->maximum, &size) &&
          passesContentTest(item.path(), rule->kind)) {
        discovery.resources.push_back({item.path(), rule->kind, size});
        keys.push_back(std::move(key));
      } else {
        ++discovery.refused;
      }
    }
    return true;
  }
};

// Keeps the order in which folders are first offered. An empty candidate, such as an unset
// environment variable yields, is dropped here, so callers need not test for it.
void appendRealFolderOnce(std::vector<std::filesystem::path>& list, std::set<std::string>& kept,
                          const std::filesystem::path& candidate) {
  if (candidate.empty() || !isRealFolder(candidate)) return;
  if (kept.insert(normalizedApploadPath(candidate)).second) list.push_back(candidate);
}

std::filesystem::path environmentFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return {};
  return std::filesystem::path(value);
}

}  // namespace

std::vector<std::filesystem::path> apploadLispRoots() {
  std::vector<std::filesystem::path> roots;
  std::set<std::string> kept;
  for (const std::filesystem::path& root : shx::defaultFontSearchRoots())
    appendRealFolderOnce(roots, kept, root);
  // Cuts each LIN file path down to its folder: "/opt//a.lin" becomes "/opt/" and then "/opt",
  // while "/a.lin" becomes empty and is put back as "/". A bare file name has no folder to offer.
  for (const std::filesystem::path& linFile : linSearchPaths({}, {}, kApploadLinFolderLimit)) {
    std::string folder = linFile.string();
    const std::size_t separator = folder.find_last_of('/');
    if (separator == std::string::npos) continue;
    folder.resize(separator);
    while (!folder.empty() && folder.back() == '/')
      folder.pop_back();
    appendRealFolderOnce(roots, kept, std::filesystem::path(folder.empty() ? "/" : folder));
  }
  appendRealFolderOnce(roots, kept, environmentFolder(kApploadRootVariable));
  return roots;
}

std::vector<std::filesystem::path> windowsFontFolders() {
  std::vector<std::filesystem::path> folders;
  std::set<std::string> kept;
  appendRealFolderOnce(folders, kept, "/usr/share/fonts");
  appendRealFolderOnce(folders, kept, "/usr/local/share/fonts");
  const std::filesystem::path dataHome = environmentFolder("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset and falls back to HOME. An absolute one that is not a
  // real folder adds nothing and does not fall back.
  if (dataHome.is_absolute()) {
    appendRealFolderOnce(folders, kept, dataHome / "fonts");
  } else {
    const std::filesystem::path home = environmentFolder("HOME");
    if (home.is_absolute()) appendRealFolderOnce(folders, kept, home / ".local/share/fonts");
  }
  return folders;
}

ApploadDiscovery discoverApploadResources(const std::vector<std::filesystem::path>& inputs) {
  ApploadWalk walk;
  for (const std::filesystem::path& input : inputs) {
    std::error_code ec;
    // Looks at the input itself, so a linked folder or file matches neither branch below. Inputs
    // that cannot be examined are skipped without being counted.
    const std::filesystem::file_status own = std::filesystem::symlink_status(input, ec);
    if (ec) continue;
    // SHX is the one kind accepted as a direct file; other kinds are found by walking a folder.
    if (std::filesystem::is_regular_file(own) && lowerExtension(input) == ".shx") {
      // A capped discovery goes back at once, unsorted, in the order it was found.
      if (!walk.offerShxInput(input)) return std::move(walk.discovery);
    } else if (std::filesystem::is_directory(own)) {
      if (!walk.walkFolder(input)) return std::move(walk.discovery);
    }
  }
  // Sorted through their keys, each normalized once.
  std::vector<std::size_t> order(walk.keys.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Sorts indexes rather than resources: keys {c, a, b} give the order {1, 2, 0}. The keys are
  // unique, so the result does not depend on how equal elements are treated.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return walk.keys[a] < walk.keys[b]; });
  std::vector<ApploadResource> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order)
    sorted.push_back(std::move(walk.discovery.resources[i]));
  walk.discovery.resources = std::move(sorted);
  return std::move(walk.discovery);
}

std::uint64_t countApploadResources(const ApploadDiscovery& discovery, ApploadResourceKind kind) {
  return static_cast<std::uint64_t>(
      std::count_if(discovery.resources.begin(), discovery.resources.end(),
                    [kind](const ApploadResource& resource) { return resource.kind == kind; }));
}

bool regularFileSizeWithin(const std::filesystem::path& path, std::uint64_t maximum,
                           std::uint64_t* size) {
  // One lstat: the type of the path itself (a link is not followed) and its size.
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) return false;
  const auto bytes = static_cast<std::uint64_t>(own.st_size);
  // Empty files are refused with oversized ones. *size is written on success alone, so a caller's
  // earlier value survives a failure.
  if (bytes == 0 || bytes > maximum) return false;
  if (size) *size = bytes;
  return true;
}

bool looksLikeFontFile(const std::filesystem::path& path, ApploadResourceKind kind) {
  std::uint64_t size = 0;
  if (!regularFileSizeWithin(path, kMaxApploadFontBytes, &size)) return false;
  platform::FileDescriptor fd;
  if (platform::openRegularFile(path, platform::FollowLinks::kNo, &fd, &size) !=
      platform::RegularFileOpen::kOpened)
    return false;
  unsigned char header[12];
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so it repeats until all 12 are there. A 10-byte file
  // reaches its end with got at 10 and is refused.
  while (got < sizeof header) {
    const ssize_t n = ::read(fd.get(), header + got, sizeof header - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view tag(reinterpret_cast<const char*>(header), 4);
  // Bytes 8 to 11 hold the number of fonts, high byte first. Two leading zero bytes and a nonzero
  // rest accept 1 to 65535.
  if (kind == ApploadResourceKind::kFontCollection)
    return tag == "ttcf" && header[8] == 0 && header[9] == 0 &&
           (header[10] != 0 || header[11] != 0);
  // The explicit length 4 is needed: without it the view would end at the leading zero byte and be
  // empty.
  const bool trueTypeTag = tag == std::string_view("\0\1\0\0", 4) || tag == "true";
  // An .otf file may carry either outline tag, but "OTTO" in a .ttf file is refused.
  const bool tagOk = trueTypeTag || (kind == ApploadResourceKind::kOpenTypeFont && tag == "OTTO");
  // The table count is big-endian: bytes 0x01 0xFF give 511, the highest accepted, and 0x02 0x00
  // gives 512, which is refused.
  const unsigned tables = (static_cast<unsigned>(header[4]) << 8) | header[5];
  return tagOk && tables >= 1 && tables <= 511;
}

}  // namespace kv
