// kalvenor_mcp beside the MCP TypeScript SDK's own server (bench/mcp/sdk_peer_server.mjs: the
// SDK's McpServer on its StdioServerTransport with one fixed-text get_entity tool), each started
// as a child process: ping latency (median, p99), requests per second with 64 in flight (ping,
// tools/list, get_entity) and the server's peak resident size. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/process/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Target { kStdio = 0, kSocket = 1, kSdkPeer = 2 };
const char* const kTargetNames[] = {"kalvenor_mcp stdio", "kalvenor_mcp socket", "SDK peer"};
enum Request { kPing = 0, kList = 1, kEntity = 2 };
const char* const kRequestNames[] = {"ping", "tools/list", "get_entity"};
constexpr int kInFlight = 64;
constexpr int kRequestsPerIteration = 640;
constexpr auto kTimeout = std::chrono::seconds(30);

std::filesystem::path scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvenor-mcp-bench-XXXXXX");
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// The drawing kalvenor_mcp serves: one line, entity id written to lineId.
std::filesystem::path benchDrawing(std::uint64_t& lineId) {
  const std::filesystem::path path = scratchFolder() / "bench.kvbin";
  kv::Document document;
  kv::Vec2 a{0, 0}, b{3, 4};
  lineId = document.store.addLine(a, b, kv::EntityStyle{});
  if (!document.saveKvbinFile(path)) std::abort();
  return path;
}

// One running server and the byte channel to it.
class Server {
 public:
  explicit Server(Target target) {
    std::uint64_t lineId = 0;
    const std::filesystem::path drawing = benchDrawing(lineId);
    lineId_ = lineId;
    std::vector<std::string> argv;
    if (target == kSdkPeer) {
      argv = {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/bench/mcp/sdk_peer_server.mjs",
              KV_SOURCE_DIR "/tests/mcp/peer"};
    } else {
      argv = {KV_MCP_PROGRAM, "--document", drawing.string()};
      if (target == kSocket) {
        ::setenv("XDG_RUNTIME_DIR", scratchFolder().c_str(), 1);
        argv.insert(argv.end(), {"--transport", "pipe", "--pipe-name", "bench"});
      }
    }
    std::string reason;
    if (!process_.start(argv, &reason)) std::abort();
    if (target == kSocket) connectSocket();
    send(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n");
    readReplies(1);
  }

  ~Server() {
    if (socket_ >= 0) ::close(socket_);
    process_.stop(std::chrono::seconds(5));
  }

  std::string request(Request kind, int id) const {
    const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":)";
    switch (kind) {
      case kPing:
        return head + R"("ping"})" + "\n";
      case kList:
        return head + R"("tools/list"})" + "\n";
      default:
        return head + R"("tools/call","params":{"name":"get_entity","arguments":{"entity":)" +
               std::to_string(lineId_) + "}}}\n";
    }
  }

  void send(const std::string& bytes) {
    const bool sent =
        socket_ >= 0 ? sendSocket(bytes) : process_.writeAll(bytes.data(), bytes.size());
    if (!sent) std::abort();
  }

  // Waits until count more reply lines have arrived; one read may bring several.
  void readReplies(int count) {
    while (arrived_ < count) {
      const std::size_t got = readSome();
      arrived_ += static_cast<int>(std::count(buffer_.data(), buffer_.data() + got, '\n'));
    }
    arrived_ -= count;
  }

  double peakResidentMiB() const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
  }

 private:
  void connectSocket() {
    const std::filesystem::path path = scratchFolder() / "kalvenor" / "mcp" / "bench.sock";
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        socket_ = fd;
        return;
      }
      ::close(fd);
      ::poll(nullptr, 0, 2);
    }
    std::abort();
  }

  bool sendSocket(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  std::size_t readSome() {
    if (socket_ >= 0) {
      const ssize_t got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
      if (got <= 0) std::abort();
      return static_cast<std::size_t>(got);
    }
    std::size_t got = 0;
    if (process_.readAvailable(buffer_.data(), buffer_.size(), kTimeout, got) !=
        kv::platform::PipeReadResult::Ok) {
      std::abort();
    }
    return got;
  }

  std::uint64_t lineId_ = 0;
  kv::platform::ChildProcess process_;
  int socket_ = -1;
  int arrived_ = 0;  // reply lines read but not yet claimed
  std::array<char, 65536> buffer_{};
};

struct Figures {
  double pingMedianMicros = 0;
  double pingP99Micros = 0;
  double peakMiB = 0;
};
std::map<int, Figures> figures;

void pingLatency(benchmark::State& state) {
  const auto target = static_cast<Target>(state.range(0));
  Server server(target);
  std::vector<double> micros;
  int id = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    server.send(server.request(kPing, id++));
    server.readReplies(1);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  Figures& f = figures[target];
  f.pingMedianMicros = micros[micros.size() / 2];
  f.pingP99Micros = micros[micros.size() * 99 / 100];
  state.counters["median_us"] = f.pingMedianMicros;
  state.counters["p99_us"] = f.pingP99Micros;
  state.SetLabel(kTargetNames[target]);
}

void throughput(benchmark::State& state) {
  const auto target = static_cast<Target>(state.range(0));
  const auto kind = static_cast<Request>(state.range(1));
  Server server(target);
  int id = 1;
  for (auto _ : state) {
    // Keep 64 requests in flight: a new one goes out for every reply that comes back.
    std::string first;
    for (int i = 0; i < kInFlight; ++i)
      first += server.request(kind, id++);
    server.send(first);
    for (int sent = kInFlight; sent < kRequestsPerIteration; ++sent) {
      server.readReplies(1);
      server.send(server.request(kind, id++));
    }
    server.readReplies(kInFlight);
  }
  state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
  Figures& f = figures[target];
  f.peakMiB = std::max(f.peakMiB, server.peakResidentMiB());
  state.counters["peak_rss_MiB"] = server.peakResidentMiB();
  state.SetLabel(std::string(kTargetNames[target]) + " " + kRequestNames[kind]);
}

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.report_label] = rate->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(pingLatency)->DenseRange(kStdio, kSdkPeer)->Iterations(2000)->UseRealTime();
BENCHMARK(throughput)
    ->ArgsProduct({{kStdio, kSocket, kSdkPeer}, {kPing, kList, kEntity}})
    ->Iterations(20)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Figures& peer = figures[kSdkPeer];
  std::printf(
      "\nkalvenor_mcp beside the MCP SDK's server (peer / ours for times, ours / peer for "
      "rates and memory):\n");
  for (const Target target : {kStdio, kSocket}) {
    const Figures& ours = figures[target];
    std::printf("  %s: ping median %.2fx, p99 %.2fx", kTargetNames[target],
                peer.pingMedianMicros / ours.pingMedianMicros,
                peer.pingP99Micros / ours.pingP99Micros);
    for (const Request kind : {kPing, kList, kEntity}) {
      const double mine =
          reporter.rates[std::string(kTargetNames[target]) + " " + kRequestNames[kind]];
      const double theirs =
          reporter.rates[std::string(kTargetNames[kSdkPeer]) + " " + kRequestNames[kind]];
      std::printf(", %s %.2fx", kRequestNames[kind], theirs > 0 ? mine / theirs : 0.0);
    }
    std::printf(", peak RSS %.2fx (%.1f MiB vs %.1f MiB)\n", ours.peakMiB / peer.peakMiB,
                ours.peakMiB, peer.peakMiB);
  }
  std::filesystem::remove_all(scratchFolder());
  benchmark::Shutdown();
  return 0;
}
