// kalvenor_mcp beside the MCP TypeScript SDK's own server (bench/mcp/sdk_peer_server.mjs: the
// SDK's McpServer on its StdioServerTransport with one fixed-text get_entity tool), each started
// as a child process: ping latency (median, p99), requests per second with 64 in flight (ping,
// tools/list, get_entity) and the server's peak resident size. Ratios are printed at the end.
// A server that cannot be started or stops answering (the SDK's node modules not installed, for
// instance) skips its benchmarks with the reason, and the others still run.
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

// Starts a server process per benchmark run, completes the MCP handshake and exchanges
// newline-ended JSON-RPC messages with it over pipes or a Unix socket. Server hides which channel
// is in use, so the latency and throughput benchmarks share the same code for every target.
// Latency and memory results go into a global map, while request rates reach main through the
// reporter, keyed by label. main therefore computes its ratios only after all benchmarks have run,
// and deletes the scratch folder last.
enum Target { kStdio = 0, kSocket = 1, kSdkPeer = 2 };
// Indexed by Target, so the order must follow the enum. The names also form the run labels by
// which main looks up rates.
const char* const kTargetNames[] = {"kalvenor_mcp stdio", "kalvenor_mcp socket", "SDK peer"};
enum Request { kPing = 0, kList = 1, kEntity = 2 };
// Indexed by Request, in the same order as the enum, and used as the second half of the throughput
// labels.
const char* const kRequestNames[] = {"ping", "tools/list", "get_entity"};
constexpr int kInFlight = 64;
// Must not be below kInFlight, because the first burst already sends that many and the final read
// claims as many replies.
constexpr int kRequestsPerIteration = 640;
constexpr auto kTimeout = std::chrono::seconds(30);
// The folder whose node modules hold the SDK; scripts/bench.sh installs them.
constexpr char kSdkPeerPackages[] = KV_SOURCE_DIR "/tests/mcp/peer";

std::filesystem::path scratchFolder() {
  // One folder per process, made on first use. mkdtemp overwrites the X characters in place, so
  // the pattern has to be a writable string.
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

// Why the SDK peer cannot run here, or empty when it can be started.
std::string sdkPeerMissing() {
  if (!std::filesystem::is_regular_file(KV_NODE_EXECUTABLE))
    return "the MCP SDK peer needs Node.js, which was not found";
  const std::filesystem::path sdk = std::filesystem::path(kSdkPeerPackages) / "node_modules" /
                                    "@modelcontextprotocol" / "sdk" / "package.json";
  if (!std::filesystem::is_regular_file(sdk))
    return "the MCP SDK peer is not installed (npm ci in tests/mcp/peer, as scripts/bench.sh does)";
  return {};
}

// One running server and the byte channel to it.
class Server {
 public:
  // Starts the server and completes the MCP handshake; failure() says why it did not.
  explicit Server(Target target) {
    std::uint64_t lineId = 0;
    // The drawing is written for the SDK peer too, although it never opens it: its get_entity
    // requests carry the same entity id, which keeps the request text alike on all targets.
    const std::filesystem::path drawing = benchDrawing(lineId);
    lineId_ = lineId;
    std::vector<std::string> argv;
    if (target == kSdkPeer) {
      failure_ = sdkPeerMissing();
      if (!failure_.empty()) return;
      argv = {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/bench/mcp/sdk_peer_server.mjs", kSdkPeerPackages};
    } else {
      argv = {KV_MCP_PROGRAM, "--document", drawing.string()};
      if (target == kSocket) {
        ::setenv("XDG_RUNTIME_DIR", scratchFolder().c_str(), 1);
        // The name given here decides the socket's file name, so it has to agree with the
        // bench.sock path in connectSocket.
        argv.insert(argv.end(), {"--transport", "pipe", "--pipe-name", "bench"});
      }
    }
    std::string reason;
    if (!process_.start(argv, &reason)) {
      failure_ = std::string(kTargetNames[target]) + " did not start: " + reason;
      return;
    }
    if (target == kSocket && !connectSocket()) {
      failure_ = "kalvenor_mcp's socket did not accept a connection";
      return;
    }
    // Two messages go out together, but only initialize has an id. A JSON-RPC notification gets no
    // reply, so exactly one line is awaited.
    const bool answered =
        send(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
            "\n"
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
            "\n") &&
        readReplies(1);
    if (!answered) failure_ = std::string(kTargetNames[target]) + " did not answer initialize";
  }

  ~Server() {
    // The socket is closed before the process is told to stop. Both tests matter because the
    // constructor can return before either exists.
    if (socket_ >= 0) ::close(socket_);
    if (process_.pid() > 0) process_.stop(std::chrono::seconds(5));
  }

  // Empty while the server answers.
  const std::string& failure() const { return failure_; }

  // Each request is a single line ending in a newline, which is how the stdio transport separates
  // messages. The id is chosen by the caller; replies are counted, not matched to it.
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

  bool send(const std::string& bytes) {
    // An open socket takes precedence; otherwise the bytes go to the child's input pipe.
    const bool sent =
        socket_ >= 0 ? sendSocket(bytes) : process_.writeAll(bytes.data(), bytes.size());
    if (!sent) failure_ = "the server stopped reading requests";
    return sent;
  }

  // Waits until count more reply lines have arrived; one read may bring several.
  bool readReplies(int count) {
    // Lines beyond those asked for stay in arrived_. If one read brings 3 lines while 1 is wanted,
    // 2 remain, and the next two calls for one line return without reading.
    while (arrived_ < count) {
      std::size_t got = 0;
      if (!readSome(got)) {
        failure_ = "the server stopped answering";
        return false;
      }
      // Only newlines are counted, so a reply split over several reads counts once, when its end
      // arrives.
      arrived_ += static_cast<int>(std::count(buffer_.data(), buffer_.data() + got, '\n'));
    }
    arrived_ -= count;
    return true;
  }

  // Linux reports the peak resident size in the VmHWM line, in kB: 51200 becomes 50 MiB. The
  // offset 6 skips the "VmHWM:" prefix. A missing file or line gives 0, which main treats as not
  // measured.
  double peakResidentMiB() const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
  }

 private:
  // The child needs time to create its socket after it starts, so this tries again with a new
  // descriptor about every 2 ms until kTimeout has passed.
  bool connectSocket() {
    const std::filesystem::path path = scratchFolder() / "kalvenor" / "mcp" / "bench.sock";
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The address was zeroed, and copying one byte less than the array holds keeps the path
      // null-terminated.
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        socket_ = fd;
        return true;
      }
      ::close(fd);
      ::poll(nullptr, 0, 2);
    }
    return false;
  }

  // A stream socket may accept only part of the data, so the loop continues from the first unsent
  // byte. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
  // end the benchmark.
  bool sendSocket(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  bool readSome(std::size_t& got) {
    if (socket_ >= 0) {
      const ssize_t read = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
      // Zero means the server closed the connection, which ends the wait just as an error does.
      if (read <= 0) return false;
      got = static_cast<std::size_t>(read);
      return true;
    }
    return process_.readAvailable(buffer_.data(), buffer_.size(), kTimeout, got) ==
           kv::platform::PipeReadResult::Ok;
  }

  std::uint64_t lineId_ = 0;
  kv::platform::ChildProcess process_;
  // Stays -1 for the stdio targets; send and readSome pick their channel by it.
  int socket_ = -1;
  int arrived_ = 0;  // reply lines read but not yet claimed
  // Scratch space for one read. Nothing in it is kept, since only the newline count carries over.
  std::array<char, 65536> buffer_{};
  std::string failure_;
};

// Zero in a field means that it was not measured, and main leaves out ratios that would need it.
struct Figures {
  double pingMedianMicros = 0;
  double pingP99Micros = 0;
  double peakMiB = 0;
};
// Keyed by Target. An entry appears only when a benchmark for that target runs to its end, so main
// can tell from its absence that nothing was measured.
std::map<int, Figures> figures;

void pingLatency(benchmark::State& state) {
  const auto target = static_cast<Target>(state.range(0));
  // Started before the loop, so process launch and handshake stay out of the timings.
  Server server(target);
  state.SetLabel(kTargetNames[target]);
  if (!server.failure().empty()) {
    state.SkipWithError(server.failure().c_str());
    return;
  }
  std::vector<double> micros;
  int id = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    // One ping is outstanding at a time, so each sample is a full round trip.
    if (!server.send(server.request(kPing, id++)) || !server.readReplies(1)) {
      state.SkipWithError(server.failure().c_str());
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  Figures& f = figures[target];
  // Reads the percentiles from the sorted samples by index: with 2000 samples the median is
  // element 1000 and the p99 element 1980.
  f.pingMedianMicros = micros[micros.size() / 2];
  f.pingP99Micros = micros[micros.size() * 99 / 100];
  state.counters["median_us"] = f.pingMedianMicros;
  state.counters["p99_us"] = f.pingP99Micros;
}

void throughput(benchmark::State& state) {
  const auto target = static_cast<Target>(state.range(0));
  const auto kind = static_cast<Request>(state.range(1));
  Server server(target);
  state.SetLabel(std::string(kTargetNames[target]) + " " + kRequestNames[kind]);
  if (!server.failure().empty()) {
    state.SkipWithError(server.failure().c_str());
    return;
  }
  int id = 1;
  for (auto _ : state) {
    // Keep 64 requests in flight: a new one goes out for every reply that comes back.
    std::string first;
    for (int i = 0; i < kInFlight; ++i)
      first += server.request(kind, id++);
    bool answered = server.send(first);
    // After the burst of 64, 576 rounds each claim one reply and send one request, which brings
    // the total sent to 640. The 64 replies still owed are claimed below, so no iteration leaves
    // work to the next.
    for (int sent = kInFlight; answered && sent < kRequestsPerIteration; ++sent)
      answered = server.readReplies(1) && server.send(server.request(kind, id++));
    if (!answered || !server.readReplies(kInFlight)) {
      state.SkipWithError(server.failure().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
  Figures& f = figures[target];
  // Each request kind runs against its own server process, so the maximum keeps the highest peak
  // seen for the target.
  f.peakMiB = std::max(f.peakMiB, server.peakResidentMiB());
  state.counters["peak_rss_MiB"] = server.peakResidentMiB();
}

// Prints to the console as usual and also keeps each run's items_per_second under its label. Only
// throughput sets that counter, so ping runs add nothing.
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

// Real time is used because the work happens in the child process, whose CPU time is not charged
// to this one.
BENCHMARK(pingLatency)->DenseRange(kStdio, kSdkPeer)->Iterations(2000)->UseRealTime();
BENCHMARK(throughput)
    ->ArgsProduct({{kStdio, kSocket, kSdkPeer}, {kPing, kList, kEntity}})
    ->Iterations(20)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto peerRan = figures.find(kSdkPeer);
  // The peer has an entry if either of its benchmarks finished, so a partial run still gives the
  // ratios it can.
  if (peerRan == figures.end()) {
    const std::string missing = sdkPeerMissing();
    std::printf("\nNo ratios: %s.\n",
                missing.empty() ? "the MCP SDK's server did not answer" : missing.c_str());
  } else {
    const Figures& peer = peerRan->second;
    std::printf(
        "\nkalvenor_mcp beside the MCP SDK's server (peer / ours for times, ours / peer for "
        "rates and memory; what did not run on both sides is left out):\n");
    for (const Target target : {kStdio, kSocket}) {
      const auto ran = figures.find(target);
      if (ran == figures.end()) continue;
      const Figures& ours = ran->second;
      std::vector<std::string> parts;
      char part[128];
      if (ours.pingMedianMicros > 0 && peer.pingMedianMicros > 0) {
        std::snprintf(part, sizeof part, "ping median %.2fx, p99 %.2fx",
                      peer.pingMedianMicros / ours.pingMedianMicros,
                      peer.pingP99Micros / ours.pingP99Micros);
        parts.emplace_back(part);
      }
      for (const Request kind : {kPing, kList, kEntity}) {
        // Looking up a label that never ran inserts a 0, which the check below skips.
        const double mine =
            reporter.rates[std::string(kTargetNames[target]) + " " + kRequestNames[kind]];
        const double theirs =
            reporter.rates[std::string(kTargetNames[kSdkPeer]) + " " + kRequestNames[kind]];
        if (mine <= 0 || theirs <= 0) continue;
        // Rates are divided ours by peer, so higher is better: 60000 against 20000 requests per
        // second prints 3.00x.
        std::snprintf(part, sizeof part, "%s %.2fx", kRequestNames[kind], mine / theirs);
        parts.emplace_back(part);
      }
      if (ours.peakMiB > 0 && peer.peakMiB > 0) {
        std::snprintf(part, sizeof part, "peak RSS %.2fx (%.1f MiB vs %.1f MiB)",
                      ours.peakMiB / peer.peakMiB, ours.peakMiB, peer.peakMiB);
        parts.emplace_back(part);
      }
      std::string line;
      for (const std::string& text : parts)
        line += (line.empty() ? "" : ", ") + text;
      std::printf("  %s: %s\n", kTargetNames[target], line.c_str());
    }
  }
  // Each Server is local to its benchmark function, so no child is still using the folder here.
  std::filesystem::remove_all(scratchFolder());
  benchmark::Shutdown();
  return 0;
}
