/*
 * Builds random JSON trees from a caller's generator, turns them into text and compares two trees
 * exactly. A tree is drawn top down: a kind is picked first, then its content, with one level less
 * for the children of arrays and objects. The generator is the only state, so an added or removed
 * draw changes everything drawn after it. The values stay within what JSON can carry, so that a
 * tree read back from its text can be expected to match bit for bit.
 */
#include "tests/mcp/json_tree_samples.h"

#include <bit>
#include <cmath>
#include <string>
#include <variant>

#include "mcp/json_writer.h"

namespace kv::test {
namespace {

// Pieces a random string is made of: every ASCII byte class the quoting treats apart, and
// sequences of two, three and four UTF-8 bytes.
constexpr const char* kStringPieces[] = {
    "a",
    "Z",
    " ",
    "\"",
    "\\",
    "/",
    "\t",
    "\n",
    "\r",
    "\b",
    "\f",
    "\x01",
    "\x1f",
    "\x7f",
    "\xc3\xa9",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "_meta",
    "0",
};

double randomNumber(std::mt19937_64& random) {
  switch (random() % 5) {
    case 0:
      // The remainder is 0 to 2000000, which gives whole numbers from -1000000 to 1000000. The
      // cast to a signed type comes before the subtraction, as an unsigned difference would wrap
      // round.
      return static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000);
    case 1:
      return std::uniform_real_distribution<double>(-1.0, 1.0)(random);
    case 2:
      // Exponents from -1000 to 1000 reach very large and very small sizes, yet stay inside the
      // range of a double.
      return std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(random),
                        static_cast<int>(random() % 2001) - 1000);
    case 3: {
      // Any finite bit pattern but negative zero.
      for (;;) {
        // Random bits can also form a NaN or an infinity, which JSON has no spelling for, so those
        // are drawn again.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value) && !(value == 0.0 && std::signbit(value))) return value;
      }
    }
    default:
      // Products such as 0.1 * 3 = 0.30000000000000004 need all 17 digits to survive a round trip.
      return 0.1 * static_cast<double>(random() % 100);
  }
}

std::string randomString(std::mt19937_64& random) {
  std::string text;
  const std::size_t pieces = random() % 12;
  for (std::size_t i = 0; i < pieces; ++i) {
    // Pieces are added whole, so a multi-byte character is never cut and the text stays valid
    // UTF-8.
    text += kStringPieces[random() % std::size(kStringPieces)];
  }
  return text;
}

}  // namespace

JsonValue randomJsonTree(std::mt19937_64& random, int depth) {
  // At depth 0 only the four scalar kinds can be drawn, which is what ends the recursion.
  const std::uint64_t kinds = depth > 0 ? 6 : 4;
  switch (random() % kinds) {
    case 0:
      return JsonValue();
    case 1:
      return JsonValue(random() % 2 == 0);
    case 2:
      return JsonValue(randomNumber(random));
    case 3:
      return JsonValue(randomString(random));
    case 4: {
      JsonValue::Array elements(random() % 5);
      for (JsonValue& element : elements)
        element = randomJsonTree(random, depth - 1);
      return JsonValue(std::move(elements));
    }
    default: {
      JsonValue::Object members;
      const std::size_t count = random() % 5;
      for (std::size_t i = 0; i < count; ++i) {
        // emplace keeps the first member of a repeated key, so the object can end up with fewer
        // members than count.
        members.emplace(randomString(random), randomJsonTree(random, depth - 1));
      }
      return JsonValue(std::move(members));
    }
  }
}

std::string jsonText(const JsonValue& value) {
  std::string text;
  writeJsonValue(value, text);
  return text;
}

bool sameJsonTree(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::kNull:
      return true;
    case JsonValue::kBoolean:
      return std::get<bool>(a.data) == std::get<bool>(b.data);
    case JsonValue::kNumber:
      // Comparing bits tells 0 from -0, which == would not, and lets a NaN equal itself.
      return std::bit_cast<std::uint64_t>(std::get<double>(a.data)) ==
             std::bit_cast<std::uint64_t>(std::get<double>(b.data));
    case JsonValue::kString:
      return std::get<std::string>(a.data) == std::get<std::string>(b.data);
    case JsonValue::kArray: {
      const auto& left = std::get<JsonValue::Array>(a.data);
      const auto& right = std::get<JsonValue::Array>(b.data);
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!sameJsonTree(left[i], right[i])) return false;
      }
      return true;
    }
    case JsonValue::kObject: {
      const auto& left = std::get<JsonValue::Object>(a.data);
      const auto& right = std::get<JsonValue::Object>(b.data);
      // Equal sizes must be settled first, or the second iterator could run past its end. The walk
      // in step also relies on both objects yielding their keys in the same order.
      if (left.size() != right.size()) return false;
      auto other = right.begin();
      for (const auto& [key, value] : left) {
        if (key != other->first || !sameJsonTree(value, other->second)) return false;
        ++other;
      }
      return true;
    }
  }
  return false;
}

}  // namespace kv::test
