#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DemoCore/errors/BuildLog.h"
#include "LargeBuildLog.h"

// Catches a reader that loses the errors at the end of a 50 MB log or takes its tail from the wrong
// end, and one that stalls on a log of that size.
TEST(XcodebuildLogSlow, FiftyMegabyteLog) {
    const std::string log = clipmoor::testing::largeBuildLog(50u << 20, 64);
    auto start = std::chrono::steady_clock::now();
    clipmoor::ToolError error = clipmoor::XcodebuildLog::error(log, "Todo", {"Todo"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.code, "compile_error");
    EXPECT_EQ(error.details->get("error_count")->encode(), "12");
    EXPECT_EQ(error.details->get("log_tail")->stringValue(), log.substr(log.size() - 1500));
    EXPECT_EQ(error.hint.substr(0, error.hint.find('\n')), "Todo does not compile: 12 errors, first:");
    // Generous enough for a sanitizer build on a busy machine; the benchmark reports the real figure.
    EXPECT_LT(std::chrono::duration<double>(elapsed).count(), 30.0);
}
