// The smallest well-formed exchange of the protocol: a ping request and the server's reply.
#pragma once

#include <string_view>

namespace kv::test {

inline constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
inline constexpr std::string_view kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

}  // namespace kv::test
