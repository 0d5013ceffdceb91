// Strict RFC 8259 reader of outside JSON under caller-chosen byte, depth and node limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class JsonValue;

// A stack value filled by the caller and used for one parse. Bad input never throws: the
// first fault ends the parse with one line naming it and its byte offset. Allocation failure
// still propagates as std::bad_alloc.
struct JsonReader {
  std::string_view text;         // Not owned; must outlive the parse.
  std::uint64_t byteLimit = 0;   // Largest accepted input length.
  std::uint64_t depthLimit = 0;  // Largest nesting depth; the top-level value has depth 0.
  std::uint64_t nodeLimit = 0;   // Largest number of values; object keys do not count.
  std::uint64_t position = 0;    // Offset of the next byte to read.
  std::uint64_t nodeCount = 0;   // Values begun so far.

  // Parses one value that fills the whole input apart from surrounding whitespace. On
  // failure `out` is left untouched and `error` receives "<message> at byte <offset>".
  bool parse(JsonValue& out, std::string* error = nullptr);

  // As parse, for a caller that must echo one member of a top-level object exactly as written
  // (a JSON-RPC id: a number beyond double precision comes back changed from the value tree).
  // On success *memberText holds the bytes of the value of the member named key, empty when the
  // top level is no object or has no such member; untouched on failure.
  bool parseKeepingMember(JsonValue& out, std::string_view key, std::string_view* memberText,
                          std::string* error = nullptr);
};

}  // namespace kv
