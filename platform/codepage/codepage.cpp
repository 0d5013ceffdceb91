// Code-page conversion over glibc iconv without transliteration, so unmappable input fails.
#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace kv::platform {
namespace {

// glibc's names for the Windows code pages; none carries //TRANSLIT or //IGNORE.
const char* iconvName(std::uint32_t codePage) {
  switch (codePage) {
    case 437:
      return "CP437";
    case 850:
      return "CP850";
    case 866:
      return "CP866";
    case 874:
      return "CP874";
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1252:
      return "CP1252";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    default:
      return nullptr;
  }
}

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Runs one whole conversion; any invalid, incomplete or unmappable input fails it.
bool convertAll(const char* to, const char* from, std::string_view input, std::string& out) {
  IconvHandle handle(to, from);
  if (!handle.valid()) return false;
  if (input.empty()) {
    out.clear();
    return true;
  }
  std::string result;
  // Four output bytes per input byte covers every listed code page to or from UTF-8; the loop
  // still grows the buffer when iconv asks for more.
  result.resize(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  std::size_t used = 0;
  while (true) {
    char* outPtr = result.data() + used;
    std::size_t outLeft = result.size() - used;
    const std::size_t rc = iconv(handle.get(), &in, &inLeft, &outPtr, &outLeft);
    used = result.size() - outLeft;
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) return false;  // EILSEQ or EINVAL: not exactly convertible
      result.resize(result.size() * 2);
      continue;
    }
    // glibc counts characters converted in a non-reversible way; exact conversions only.
    if (rc != 0) return false;
    if (inLeft == 0) break;
  }
  // Flush any shift state of stateful encodings.
  char* outPtr = result.data() + used;
  std::size_t outLeft = result.size() - used;
  if (iconv(handle.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
    return false;
  used = result.size() - outLeft;
  result.resize(used);
  out = std::move(result);
  return true;
}

}  // namespace

bool isConvertibleCodePage(std::uint32_t codePage) {
  return iconvName(codePage) != nullptr;
}

bool decodeCodePage(std::string_view bytes, std::uint32_t codePage, std::string& out) {
  const char* name = iconvName(codePage);
  if (!name) return false;
  return convertAll("UTF-8", name, bytes, out);
}

bool encodeCodePage(std::string_view utf8, std::uint32_t codePage, std::string& out) {
  const char* name = iconvName(codePage);
  if (!name) return false;
  return convertAll(name, "UTF-8", utf8, out);
}

}  // namespace kv::platform
