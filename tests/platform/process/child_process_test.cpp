// Child processes with pipes: round trips, read time-outs, dead readers and stopping.
#include "platform/process/child_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <string>

namespace kv::platform {
namespace {

TEST(ChildProcess, EchoesThroughPipes) {
  ChildProcess child;
  std::string reason;
  ASSERT_TRUE(child.start({"/bin/cat"}, &reason)) << reason;
  EXPECT_TRUE(child.running());
  const std::string text(50000, 'k');
  std::string back(text.size(), '\0');
  // Less than a pipe buffer each way, so cat never blocks on us while we write.
  ASSERT_TRUE(child.writeAll(text.data(), text.size()));
  ASSERT_EQ(child.readExact(back.data(), back.size(), std::chrono::seconds(10)),
            PipeReadResult::Ok);
  EXPECT_EQ(back, text);
  child.closeInput();
  EXPECT_EQ(child.readExact(back.data(), 10, std::chrono::seconds(10)),
            PipeReadResult::EndOfStream);
  EXPECT_EQ(child.stop(std::chrono::seconds(10)), 0);
  EXPECT_FALSE(child.running());
}

TEST(ChildProcess, ReadAvailableTakesWhatIsThere) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"/bin/cat"}));
  ASSERT_TRUE(child.writeAll("abc", 3));
  std::string back(64, '\0');
  std::size_t got = 0;
  std::size_t total = 0;
  // cat may pass the three bytes on in more than one write.
  while (total < 3) {
    ASSERT_EQ(child.readAvailable(back.data() + total, back.size() - total,
                                  std::chrono::seconds(10), got),
              PipeReadResult::Ok);
    ASSERT_GT(got, 0u);
    total += got;
  }
  EXPECT_EQ(back.substr(0, total), "abc");
  EXPECT_EQ(child.readAvailable(back.data(), back.size(), std::chrono::milliseconds(20), got),
            PipeReadResult::TimedOut);
  EXPECT_EQ(got, 0u);
  child.closeInput();
  EXPECT_EQ(child.readAvailable(back.data(), back.size(), std::chrono::seconds(10), got),
            PipeReadResult::EndOfStream);
  EXPECT_EQ(child.stop(std::chrono::seconds(10)), 0);
}

TEST(ChildProcess, ReadTimesOutAndStopKillsTheGroup) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"/bin/sleep", "30"}));
  char byte = 0;
  std::size_t got = 7;
  EXPECT_EQ(child.readExact(&byte, 1, std::chrono::milliseconds(20), &got),
            PipeReadResult::TimedOut);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(child.stop(std::chrono::milliseconds(20)), std::nullopt);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, WritingToADeadReaderFailsWithoutSignal) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"/bin/true"}));
  char byte = 0;
  EXPECT_EQ(child.readExact(&byte, 1, std::chrono::seconds(10)), PipeReadResult::EndOfStream);
  const std::string data(1 << 20, 'x');
  EXPECT_FALSE(child.writeAll(data.data(), data.size()));
  EXPECT_EQ(child.stop(std::chrono::seconds(10)), 0);
}

// More than a pipe holds, so the write is waiting for room when head takes its byte and ends;
// the kernel raises SIGPIPE then even though that write call returns the bytes it moved.
TEST(ChildProcess, AReaderEndingDuringAWriteFailsItWithoutSignal) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"/usr/bin/head", "-c", "1"}));
  const std::string data(1 << 20, 'x');
  EXPECT_FALSE(child.writeAll(data.data(), data.size()));
  char byte = 0;
  EXPECT_EQ(child.readExact(&byte, 1, std::chrono::seconds(10)), PipeReadResult::Ok);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(child.stop(std::chrono::seconds(10)), 0);
}

TEST(ChildProcess, ArgumentsAreNotInterpretedByAShell) {
  ChildProcess child;
  ASSERT_TRUE(child.start({"/bin/echo", "$HOME; false"}));
  char text[13] = {};
  ASSERT_EQ(child.readExact(text, 12, std::chrono::seconds(10)), PipeReadResult::Ok);
  EXPECT_EQ(std::string(text), "$HOME; false");
  EXPECT_EQ(child.stop(std::chrono::seconds(10)), 0);
  std::string reason;
  EXPECT_FALSE(child.start({"/nonexistent/program"}, &reason));
  EXPECT_EQ(reason.rfind("spawn failed", 0), 0u) << reason;
}

}  // namespace
}  // namespace kv::platform
