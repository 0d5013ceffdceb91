// libFuzzer target for the binary record reader: a script of reads over a stream, checking
// that the payload bound, the count, the CRC and the values stay consistent whatever happens,
// and that a reader in block mode answers every read exactly as the plain one does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"
#include "core/geometry/aabb2.h"

namespace {

std::uint64_t expectedWord(const std::string& stream, std::uint64_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(stream[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

// Input: one byte giving the script length, the script, then the stream. The first script
// byte also moves the declared payload a little above or below the stream's real length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* script = data + 1;
  const std::string stream(reinterpret_cast<const char*>(data + 1 + scriptLength),
                           size - 1 - scriptLength);
  std::int64_t declared = static_cast<std::int64_t>(stream.size());
  if (scriptLength > 0) declared += static_cast<std::int64_t>(script[0] % 17) - 8;
  if (declared < 0) declared = 0;

  std::istringstream in(stream);
  std::uint32_t crc = 0xFFFFFFFFu;
  kv::BinaryRecordReader reader{&in, static_cast<std::uint64_t>(declared), &crc, 0};
  std::istringstream blockIn(stream);
  std::uint32_t blockCrc = 0xFFFFFFFFu;
  std::vector<char> block(scriptLength > 0 ? 1 + script[0] % 13 : 1);
  kv::BinaryRecordReader blocked{&blockIn, reader.remaining, &blockCrc, 0, block};
  const std::uint64_t total = reader.remaining;
  bool blockSpent = false;
  for (std::size_t step = 0; step < scriptLength; ++step) {
    const std::uint8_t op = script[step];
    std::string failure;
    std::string blockFailure;
    for (kv::BinaryRecordReader* r : {&reader, &blocked}) {
      std::string& message = r == &reader ? failure : blockFailure;
      const std::uint64_t at = r->bytesRead;
      try {
        switch (op % 7) {
          case 0:
            if (r->readU8() != expectedWord(stream, at, 1)) std::abort();
            break;
          case 1:
            if (r->readU16() != expectedWord(stream, at, 2)) std::abort();
            break;
          case 2:
            if (r->readU32() != expectedWord(stream, at, 4)) std::abort();
            break;
          case 3:
            if (r->readU64() != expectedWord(stream, at, 8)) std::abort();
            break;
          case 4: {
            const std::string text = r->readString(op >> 3);
            if (text.size() > (op >> 3u)) std::abort();
            if (stream.compare(at + 4, text.size(), text) != 0) std::abort();
            break;
          }
          case 5: {
            std::string bytes(op >> 3, '\0');
            r->readBytes(bytes.data(), bytes.size());
            if (stream.compare(at, bytes.size(), bytes) != 0) std::abort();
            break;
          }
          default: {
            const kv::Aabb2 box = kv::readAabb2(*r);
            if (std::memcmp(&box.minX, stream.data() + at, 8) != 0) std::abort();
            break;
          }
        }
      } catch (const std::runtime_error& e) {
        // A refusal is fine; the invariants below must still hold.
        message = e.what();
      }
    }
    if (failure != blockFailure || blocked.bytesRead != reader.bytesRead ||
        blocked.remaining != reader.remaining) {
      std::abort();
    }
    if (reader.bytesRead + reader.remaining != total) std::abort();
    if (reader.bytesRead > stream.size()) std::abort();
    std::uint32_t expectedCrc = 0xFFFFFFFFu;
    kv::crc32Update(expectedCrc, stream.data(), static_cast<std::size_t>(reader.bytesRead));
    if (crc != expectedCrc) std::abort();
    // The block mode's CRC covers what it fetched: what was read and what waits in the block.
    // A read the stream cut short may have drained the block; the reader is then spent.
    if (blockFailure == "truncated binary input") blockSpent = true;
    if (blockSpent) continue;
    const std::uint64_t fetched = blocked.bytesRead + (blocked.blockEnd - blocked.blockAt);
    if (fetched > stream.size() || fetched > total) std::abort();
    std::uint32_t expectedBlockCrc = 0xFFFFFFFFu;
    kv::crc32Update(expectedBlockCrc, stream.data(), static_cast<std::size_t>(fetched));
    if (blockCrc != expectedBlockCrc) std::abort();
  }
  return 0;
}
