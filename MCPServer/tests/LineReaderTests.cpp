#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "FakeToolCaller.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/LineReader.h"

namespace clipmoor {
namespace {

// A pipe holding the given bytes, closed for writing: what a client that sent them and hung up leaves.
class InputPipe {
  public:
    explicit InputPipe(const std::string& bytes) {
        EXPECT_EQ(::pipe(fds_), 0);
        EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds_[1]);
    }
    ~InputPipe() { ::close(fds_[0]); }
    int descriptor() const { return fds_[0]; }

  private:
    int fds_[2] = {-1, -1};
};

std::vector<std::string> readAll(LineReader& reader) {
    std::vector<std::string> lines;
    while (auto line = reader.readLine())
        lines.push_back(line->tooLong ? "<too long>" : line->bytes);
    return lines;
}

// Fault: lines split at "\r", a last line without newline lost, or empty lines dropped.
TEST(LineReaderTest, SplitsOnNewlineOnly) {
    InputPipe input("a\r\n\nb\rc\nlast");
    LineReader reader(input.descriptor());
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"a\r", "", "b\rc", "last"}));
    EXPECT_EQ(reader.readLine(), std::nullopt);
}

// Fault: bytes handed over from an earlier process read after new input, or not at all.
TEST(LineReaderTest, ReadsThePreloadedBufferFirst) {
    InputPipe input("3\n");
    LineReader reader(input.descriptor(), "1\n2");
    auto first = reader.readLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, "1");
    EXPECT_EQ(reader.buffer(), "2");
    EXPECT_EQ(readAll(reader), (std::vector<std::string>{"23"}));
}

// Fault: an endless line growing the buffer without bound, or swallowing the lines after it.
TEST(LineReaderTest, DropsLinesOverTheLimitAndCarriesOn) {
    InputPipe input("12345\n" + std::string(100, 'x') + "\n123456\nok\n" + std::string(50, 'y'));
    LineReader reader(input.descriptor(), {}, 5);
    EXPECT_EQ(readAll(reader),
              (std::vector<std::string>{"12345", "<too long>", "<too long>", "ok", "<too long>"}));
}

// Fault: answers out of order, notifications answered, or an over-long line answered with silence.
TEST(HelperRuntimeTest, AnswersEachRequestLineInOrder) {
    testing::FakeToolCaller app;
    MCPSession session(app, testing::FakeEnvironment().checks(), MCPSession::Options{});
    InputPipe input(R"({"id":1,"method":"ping"})"
                    "\n"
                    R"({"method":"notifications/initialized"})"
                    "\n" +
                    std::string(64, ' ') + "\n" + R"({"id":2,"method":"ping"})");
    LineReader reader(input.descriptor(), {}, 40);
    std::vector<std::string> written;
    HelperRuntime runtime(session, reader, [&](const std::string& line) { written.push_back(line); });
    runtime.run();
    EXPECT_EQ(
        written,
        (std::vector<std::string>{
            R"({"id":1,"jsonrpc":"2.0","result":{}})",
            R"({"error":{"code":-32700,"message":"parse error: line longer than 40 bytes"},"id":null,"jsonrpc":"2.0"})",
            R"({"id":2,"jsonrpc":"2.0","result":{}})"}));
}

}  // namespace
}  // namespace clipmoor
