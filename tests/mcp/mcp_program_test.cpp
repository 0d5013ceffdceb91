// kalvenor_mcp as a client starts it: options and exit codes, the ready line, standard streams
// that fail, and the writeback of commits with its rollback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/native/native_file.h"
#include "tests/mcp/mcp_child.h"
#include "tests/mcp/ping_exchange.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::kReadyLine;
using test::runMcp;

using kv::test::kPing;
using kv::test::kPong;
// The program test compares this text byte for byte with what comes back on standard error, so a
// change to the program's usage text or version has to be made here as well.
const std::string kHelp =
    "Kalvenor MCP v1.5.50f\n"
    "Usage: kalvenor_mcp [--document file.kvbin] [--allow-commit] [--writeback] [--transport "
    "stdio|pipe] [--pipe-name name]\n"
    "  stdio is newline-delimited JSON-RPC and never writes diagnostics to stdout.\n"
    "  --allow-commit exposes commit_preview; without it every geometry write remains "
    "detached.\n"
    "  --writeback saves successful commits only to the configured --document path.\n";

// The arguments are pasted in as raw JSON and the tool name is not escaped, so a caller has to
// pass a complete JSON object and a name without quotes or backslashes.
std::string call(int id, std::string_view tool, std::string_view arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":")" + std::string(tool) + R"(","arguments":)" +
         std::string(arguments) + "}}";
}

// Builds a call with two token inputs, NEW and then the layer name. The reply holds a preview; the
// document gets the layer when that preview is committed.
std::string newLayer(int id, std::string_view name) {
  return call(id, "set_current_layer",
              R"({"inputs":[{"kind":"token","value":"NEW"},{"kind":"token","value":")" +
                  std::string(name) + R"("}]})");
}

// The two numbers are unrelated: id is the JSON-RPC id that the reply repeats, preview is the
// number the server gave to an earlier write call in the same session.
std::string commit(int id, int preview) {
  return call(id, "commit_preview", R"({"preview_id":)" + std::to_string(preview) + "}");
}

// Members stand in alphabetical order, as the server writes them, because replies are compared as
// whole strings. The text goes between quotes unescaped, so a JSON result has to be passed with
// its inner quotes already written as \".
std::string textReply(int id, std::string_view text, bool isError = false) {
  std::string reply = R"({"id":)" + std::to_string(id) +
                      R"(,"jsonrpc":"2.0","result":{"content":[{"text":")" + std::string(text) +
                      R"(","type":"text"}])";
  // The flag belongs inside result, so it is added before the two braces that close result and the
  // envelope.
  if (isError) reply += R"(,"isError":true)";
  return reply + "}}";
}

// Writes a drawing with one line from (0,0) to (3,4). A failed ASSERT leaves this helper but not
// the test that called it, which then goes on without a usable file.
void saveLineDrawing(const std::filesystem::path& path) {
  Document document;
  Vec2 start{0, 0}, end{3, 4};
  document.store.addLine(start, end, EntityStyle{});
  std::string error;
  ASSERT_TRUE(document.saveKvbinFile(path, &error)) << error;
}

TEST(McpProgram, RefusesBadOptionsAndDocuments) {
  test::TempDir folder;
  // Five bytes, a regular file that exists but is too short to be a drawing, so the load fails on
  // the content and not on the path.
  test::writeFileBytes(folder / "small.kvbin", "KVBIN");
  const std::string missing = (folder / "missing.kvbin").string();
  // Exit code 2 stands for bad options, 3 for a document that cannot be loaded. Help ends with 0
  // when it is the first argument, even with an unknown option behind it; after another option the
  // same text comes with 2. An empty document path counts as none, so writeback still asks for a
  // document.
  const struct {
    std::vector<std::string> arguments;
    std::string errors;
    int exitCode;
  } cases[] = {
      {{"--x"}, "Unknown option: --x\n", 2},
      {{"--transport"}, "--transport requires a value\n", 2},
      {{"--document"}, "--document requires a value\n", 2},
      {{"--transport", "tcp"}, "--transport must be stdio or pipe\n", 2},
      {{"--writeback"}, "--writeback requires --allow-commit\n", 2},
      {{"--allow-commit", "--writeback"}, "--writeback requires --document\n", 2},
      {{"--document", "", "--allow-commit", "--writeback"}, "--writeback requires --document\n", 2},
      {{"--help"}, kHelp, 0},
      {{"-h", "--x"}, kHelp, 0},
      {{"--allow-commit", "--help"}, kHelp, 2},
      {{"--document", (folder / "small.kvbin").string()},
       "Kalvenor MCP: failed to load document: binary input too small\n",
       3},
  };
  for (const auto& [arguments, errors, exitCode] : cases) {
    // A ping waits on standard input in each case. The empty output checked below proves that the
    // program ended before it answered a request.
    const test::McpRun run = runMcp(arguments, std::string(kPing) + "\n");
    EXPECT_EQ(run.exitCode, exitCode) << arguments.front();
    EXPECT_EQ(run.err, errors) << arguments.front();
    EXPECT_EQ(run.out, "") << arguments.front();
  }
  const test::McpRun run = runMcp({"--document", missing}, "");
  EXPECT_EQ(run.exitCode, 3);
  // Just the start of the message is compared, which leaves the wording of the reason after it
  // open.
  EXPECT_TRUE(run.err.starts_with("Kalvenor MCP: failed to load document: ")) << run.err;
  EXPECT_EQ(run.err.find("ready"), std::string::npos);
}

// Bad input as a careless client sends it: a document that is a device, a pipe or a folder is
// refused at once; ids beyond double precision come back exactly as written; NUL bytes in a frame
// and a distance beyond the number range get an answer, never a crash; a CR inside a frame is
// refused by the reader, never dropped to make another request; and the document file,
// though commits may be written back to it, stays byte for byte as it was.
TEST(McpProgram, BadInputIsRefusedOrAnsweredExactly) {
  test::TempDir folder;
  // A link to a device that never runs out of bytes: a loader that read to the end of the file
  // would not return.
  const std::filesystem::path zero = folder / "zero.kvbin";
  const std::filesystem::path pipe = folder / "pipe.kvbin";
  std::filesystem::create_symlink("/dev/zero", zero);
  // No process opens this pipe for writing, so a plain blocking open for reading would hang. The
  // test therefore needs the file type to be checked first.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::filesystem::path& document : {zero, pipe, folder.path()}) {
    const test::McpRun run = runMcp({"--document", document.string()}, std::string(kPing) + "\n");
    EXPECT_EQ(run.exitCode, 3) << document;
    // The message names the path as it was given, so for the link it shows zero.kvbin and not the
    // device behind it.
    EXPECT_EQ(run.err, "Kalvenor MCP: failed to load document: not a regular file: " +
                           document.string() + "\n");
    EXPECT_EQ(run.out, "");
  }

  const std::filesystem::path drawing = folder / "f.kvbin";
  saveLineDrawing(drawing);
  const std::string savedBytes = test::readFileBytes(drawing);
  // Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
  const std::string nul(1, '\0');
  const std::string cr(1, '\r');
  // Coordinates are passed as text so that the frame holds exactly these digits. From -1e308 to
  // 1e308 is 2e308, above the largest double, and gives an error. From -1e200 to 1e200 is 2e200,
  // which fits although its square, 4e400, does not.
  const auto distance = [](int id, std::string_view a, std::string_view b) {
    return call(
        id, "measure_distance",
        R"({"a":{"x":)" + std::string(a) + R"(,"y":0},"b":{"x":)" + std::string(b) + R"(,"y":0}})");
  };
  // Byte positions count from 0 within the frame. In the id split by a CR, the first 9 is byte 22
  // and the CR byte 23; the reader skips it as white space and stops at the second 9, byte 24. The
  // commit names preview 1, which this session never made.
  const struct {
    std::string frame;
    std::string reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})",
       R"({"id":9007199254740993,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"Method not found"},"id":18446744073709551615,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0", "id" : 1.50E+3 ,"method":"ping"})",
       R"({"id":1.50E+3,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"pi)" + nul + R"(ng"})",
       R"({"error":{"code":-32700,"message":"Parse error: unescaped control character in string at byte 36"},"id":null,"jsonrpc":"2.0"})"},
      {nul + nul,
       R"({"error":{"code":-32700,"message":"Parse error: invalid number at byte 0"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":9)" + cr + R"(9,"method":"ping"})",
       R"({"error":{"code":-32700,"message":"Parse error: expected ',' or '}' at byte 24"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"pi)" + cr + R"(ng"})",
       R"({"error":{"code":-32700,"message":"Parse error: unescaped control character in string at byte 36"},"id":null,"jsonrpc":"2.0"})"},
      {std::string(kPing) + nul,
       R"({"error":{"code":-32700,"message":"Parse error: trailing bytes after JSON value at byte 40"},"id":null,"jsonrpc":"2.0"})"},
      {distance(4, "-1e308", "1e308"), textReply(4, "measure_distance: distance overflows", true)},
      {distance(5, "-1e200", "1e200"), textReply(5, R"({\"distance\":1.9999999999999999e+200})")},
      {commit(6, 1), textReply(6, "MCP service: preview id not found", true)},
  };
  // All frames go to one process in a single input, so the comparison also covers the order of the
  // replies and shows that a refused frame does not end the session.
  std::string input;
  std::string expected;
  for (const auto& [frame, reply] : cases) {
    input += frame + "\n";
    expected += reply + "\n";
  }
  const test::McpRun run =
      runMcp({"--allow-commit", "--writeback", "--document", drawing.string()}, input);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(test::readFileBytes(drawing), savedBytes);
}

TEST(McpProgram, ServesStandardStreamsUntilTheInputEnds) {
  // Four lines: a ping ended by CR LF, an empty line that gets no reply, an unknown method, and a
  // ping closed by the end of input instead of a line feed. Three replies are expected.
  const std::string requests = std::string(kPing) + "\r\n\n" +
                               R"({"jsonrpc":"2.0","id":2,"method":"nope"})" + "\n" +
                               std::string(kPing);
  const test::McpRun run = runMcp({}, requests);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, kReadyLine);
  EXPECT_EQ(run.out,
            std::string(kPong) + "\n" +
                R"({"error":{"code":-32601,"message":"Method not found"},"id":2,"jsonrpc":"2.0"})" +
                "\n" + std::string(kPong) + "\n");
  // An empty document path is no document, and the ready line names what was chosen.
  const test::McpRun empty = runMcp({"--document", "", "--allow-commit"}, "");
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.err, "Kalvenor MCP v1.5.50f ready; transport=stdio; commit=policy-enabled\n");
}

TEST(McpProgram, RejectsAnOversizedLineAndAnswersTheNext) {
  // One byte more than the limit of 4194304. Blanks alone would be no request either, so the reply
  // shows that the length is judged before the content.
  std::string input(4194305, ' ');
  input += "\n" + std::string(kPing) + "\n";
  const test::McpRun run = runMcp({}, input);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(
      run.out,
      R"j({"error":{"code":-32001,"message":"MCP frame exceeds configured byte limit (4194304)"},"id":null,"jsonrpc":"2.0"})j"
      "\n" +
          std::string(kPong) + "\n");
  // The rejection is reported twice: as an error reply on standard output for the client and as a
  // line on standard error for the host.
  EXPECT_EQ(run.err, kReadyLine + "Kalvenor MCP: rejected oversized frame\n");
}

TEST(McpProgram, FailedStandardStreamsEndTheServer) {
  test::TempDir folder;
  // Standard input that cannot be read: a folder.
  const int directory = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int errors[2];
  ASSERT_TRUE(directory >= 0 && devNull >= 0 && ::pipe2(errors, O_CLOEXEC) == 0);
  // Waiting before reading works because the few lines the child writes fit into the pipe's
  // buffer. The parent then closes its own write end, since otherwise the pipe would never report
  // its end.
  EXPECT_EQ(test::waitForExit(test::spawnMcp({}, directory, devNull, errors[1])), 2);
  ::close(errors[1]);
  std::string pending;
  EXPECT_EQ(test::readLine(errors[0], pending) + "\n", kReadyLine);
  // An empty result means that nothing follows the ready line: a failed read shows in the exit
  // code alone.
  EXPECT_EQ(test::readLine(errors[0], pending), "");
  ::close(errors[0]);
  ::close(directory);

  // Standard output whose reader is gone: the reply cannot be written.
  test::writeFileBytes(folder / "ping", std::string(kPing) + "\n");
  const int input = ::open((folder / "ping").c_str(), O_RDONLY | O_CLOEXEC);
  int output[2];
  // The read end of the output pipe is closed before the child starts, so its first write already
  // finds no reader. The old error pipe is fully closed by now, and the array can be used again.
  ASSERT_TRUE(input >= 0 && ::pipe2(output, O_CLOEXEC) == 0 && ::pipe2(errors, O_CLOEXEC) == 0);
  ::close(output[0]);
  // Exit code 5 also shows that the child was not killed by SIGPIPE, the default result of writing
  // to a pipe without a reader.
  EXPECT_EQ(test::waitForExit(test::spawnMcp({}, input, output[1], errors[1])), 5);
  ::close(errors[1]);
  EXPECT_EQ(test::readLine(errors[0], pending) + "\n", kReadyLine);
  // 32 is EPIPE on Linux, the error number for such a write.
  EXPECT_EQ(test::readLine(errors[0], pending), "Kalvenor MCP: standard output write failed: 32");
  ::close(errors[0]);
  ::close(input);
  ::close(output[1]);
  ::close(devNull);
}

TEST(McpProgram, WritebackSavesCommitsAndRollsBackFailedSaves) {
  test::TempDir folder;
  const std::filesystem::path drawing = folder / "f.kvbin";
  const std::filesystem::path target = folder / "g.kvbin";
  saveLineDrawing(drawing);
  test::McpSession session({"--allow-commit", "--writeback", "--document", drawing.string()});
  ASSERT_TRUE(session.request(newLayer(1, "Walls")).find("Layer created: Walls") !=
              std::string::npos);
  EXPECT_EQ(session.request(commit(2, 1)),
            textReply(2, R"({\"committed\":true,\"preview_id\":1})"));
  // The file is opened while the session still runs, so the save must have happened by the time
  // the commit was answered.
  Document reopened;
  std::string error;
  ASSERT_TRUE(openKvbinFile(reopened, drawing, &error)) << error;
  EXPECT_TRUE(reopened.layers.findIdByName("Walls"));

  // The drawing becomes a link: saving through it is refused, and the commit taken back.
  std::filesystem::rename(drawing, target);
  std::filesystem::create_symlink(target, drawing);
  // Taken after the first commit, so these bytes already contain Walls. They must be the same
  // after the failed save.
  const std::string savedBytes = test::readFileBytes(target);
  ASSERT_TRUE(session.request(newLayer(3, "Roof")).find("Layer created: Roof") !=
              std::string::npos);
  EXPECT_EQ(session.request(commit(4, 2)),
            textReply(4,
                      "writeback failed and commit was rolled back: Refusing to replace a "
                      "symbolic link",
                      true));
  // The rollback takes back the failed commit alone: Roof is gone, Walls from the commit before it
  // stays.
  std::string layers = session.request(call(5, "get_layers", "{}"));
  EXPECT_EQ(layers.find("Roof"), std::string::npos) << layers;
  EXPECT_NE(layers.find("Walls"), std::string::npos) << layers;
  EXPECT_EQ(test::readFileBytes(target), savedBytes);

  // A commit that records no revision: nothing to take back, the earlier commit stays.
  ASSERT_NE(session.request(call(6, "select_entities", R"({"entities":[1]})")).find("preview_id"),
            std::string::npos);
  // Preview numbers go on after a failed commit, so this one is 3. The message lacks the words
  // about a rollback, and the selection check below finds entity 1 still selected.
  EXPECT_EQ(session.request(commit(7, 3)),
            textReply(7, "writeback failed: Refusing to replace a symbolic link", true));
  layers = session.request(call(8, "get_layers", "{}"));
  EXPECT_NE(layers.find("Walls"), std::string::npos) << layers;
  EXPECT_NE(session.request(call(9, "get_selection", "{}")).find("[1]"), std::string::npos);
  EXPECT_EQ(session.finish(), 0);
  // The whole of standard error is the ready line: failed saves are told to the client in the tool
  // reply and not logged here.
  EXPECT_EQ(session.errors(),
            "Kalvenor MCP v1.5.50f ready; transport=stdio; commit=policy-enabled; "
            "writeback=configured\n");
  EXPECT_TRUE(std::filesystem::is_symlink(drawing));
}

}  // namespace
}  // namespace kv
